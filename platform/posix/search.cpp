// The directory search (find first, find next) and the attribute query.
#include <unistd.h>

#include <algorithm>

#include "platform/dos_rules.h"
#include "platform/name_steps.h"
#include "platform/posix/host.h"

namespace platform {

namespace {

// Answers DOS-style searches and attribute queries from host folders. FindFirstFile splits the
// pattern, walks to its folder and fills the SearchRecord; FindNextFile goes on from the position
// and last name kept there, so the same record must be passed back each time. Both offer only
// regular files that are not hidden, tested by IsRegular and the entry flags. ListHostFolder takes
// a host path instead and lists every entry with its kind, and QueryAttributes describes a single
// DOS name.
bool IsRegular(const std::string& directory, const host::FoundEntry& entry) {
    if (entry.flags & host::kEntryRegular) return true;
    // Links are followed; an entry of a type not told is looked at.
    if (!(entry.flags & host::kEntryAskHost)) return false;
    struct stat info;
    return ::stat(host::JoinHostPath(directory, entry.hostName).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

int FindFirstFile(std::string_view pattern, SearchRecord& search) {
    search = SearchRecord{};
    std::string_view folders;
    std::string namePattern;
    host::ReachedFolder reached;
    // Passing false leaves "/" an ordinary character here, so only "\" separates folders.
    if (!SplitSearchPattern(pattern, folders, namePattern) || !host::WalkFolders(folders, false, reached)) {
        return kPathNotFound;
    }
    search.folder = reached.path;
    search.pattern = namePattern;
    // One name without wildcards is looked up, not searched for, so that a
    // large folder is not read for it.
    std::string upper = UpperCaseDos(namePattern);
    if (!HasWildcard(upper) && IsValidDosName(upper)) {
        host::FoundEntry entry;
        // This value marks the search as finished. It is set before the look-up, so FindNextFile
        // reports no more files whether or not the name is found.
        search.next = static_cast<std::size_t>(-1);
        // The entry must carry the very short name asked for: "readme.txt" is accepted only if its
        // short name is README.TXT.
        if (!host::FindEntry(search.folder, namePattern, entry) || entry.shortName != upper ||
            (entry.flags & host::kEntryHidden) || !IsRegular(search.folder, entry)) {
            return kNoMoreFiles;
        }
        search.name = entry.shortName;
        return 0;
    }
    return FindNextFile(search);
}

// The duplicate test knows only the last name returned, so it drops equal short names that come
// one after another.
int FindNextFile(SearchRecord& search) {
    host::FoundEntry entry;
    if (search.next == static_cast<std::size_t>(-1)) return kNoMoreFiles;
    while (host::ForEachEntry(search.folder, search.next, entry)) {
        // Names that differ only in case share a short name, and appear once.
        if (entry.shortName == search.name) continue;
        if ((entry.flags & host::kEntryHidden) || !MatchesDosPattern(entry.shortName, search.pattern)) continue;
        // Comes last because it may cost a stat call, which names already ruled out are spared.
        if (!IsRegular(search.folder, entry)) continue;
        search.name = entry.shortName;
        return 0;
    }
    return kNoMoreFiles;
}

// An empty path means the working folder. entries is cleared first, so it is empty when the folder
// cannot be read.
bool ListHostFolder(std::string_view hostPath, std::vector<FolderEntry>& entries) {
    std::string folder(hostPath.empty() ? "." : hostPath);
    entries.clear();
    std::size_t position = 0;
    host::FoundEntry entry;
    if (!host::IsHostDirectory(folder) || !host::ReadFolder(folder)) return false;
    while (host::ForEachEntry(folder, position, entry)) {
        FolderEntry listed{entry.shortName, entry.hostName, (entry.flags & host::kEntryDirectory) != 0,
                           (entry.flags & host::kEntryRegular) != 0, (entry.flags & host::kEntryHidden) != 0};
        // The flags do not settle what such an entry is, so stat, which follows links, decides. If
        // that fails, the entry is still listed, as neither folder nor regular file.
        if (entry.flags & host::kEntryAskHost) {
            struct stat info;
            bool known = ::stat(host::JoinHostPath(folder, entry.hostName).c_str(), &info) == 0;
            listed.directory = known && S_ISDIR(info.st_mode);
            listed.regular = known && S_ISREG(info.st_mode);
        }
        entries.push_back(std::move(listed));
    }
    return true;
}

// attributes stays 0 on every failure, as the bits are gathered in found and handed over at the
// end.
int QueryAttributes(std::string_view dosName, std::uint16_t& attributes) {
    attributes = 0;
    host::Resolved where = host::Resolve(dosName, false);
    if (where.code != 0) return where.code;
    struct stat info;
    if (::stat(where.path.c_str(), &info) != 0) return kFileNotFound;
    std::uint16_t found = 0;
    if (S_ISDIR(info.st_mode)) found |= kAttributeDirectory;
    if (S_ISREG(info.st_mode)) found |= kAttributeArchive;
    // Asks whether this user may write, which takes in more than the mode bits, such as a file
    // system mounted read-only.
    if (::access(where.path.c_str(), W_OK) != 0) found |= kAttributeReadOnly;
    // The part after the last slash: "./.profile" gives ".profile", which is hidden, while "." and
    // ".." are not.
    std::string_view last = std::string_view(where.path).substr(where.path.find_last_of('/') + 1);
    if (!last.empty() && last.front() == '.' && last != "." && last != "..") found |= kAttributeHidden;
    attributes = found;
    return 0;
}

}  // namespace platform
