// Names to host paths, the directory search, the attribute query and the
// listing of a folder: the same on every host, over each host's walk of
// its folders and look-up of their entries.
#include "platform/rooms.h"

#include "platform/dos_rules.h"

namespace platform {
namespace {

// How much of a folder part names the working folder through its DOS form
// ("C:\HOME\ANN\WP\" from C:\HOME\ANN\WP, the drive given or not), with
// the separator behind it; 0 when it does not begin so.
std::size_t WorkingFolderPart(std::string_view folders, bool slashSeparates) {
    bool rooted = !folders.empty() && IsDosSeparator(folders.front(), slashSeparates);
    bool withDrive = folders.size() >= 3 && folders[1] == ':' && IsDosSeparator(folders[2], slashSeparates);
    if (!rooted && !withDrive) return 0;
    std::string current = CurrentDirectory(0);  // "C:\HOME\ANN\WP", or "C:\" at the root
    if (current.size() <= 3) return 0;
    std::string_view form = current;
    if (withDrive) {
        if (FoldCase(folders[0]) != FoldCase(form[0])) return 0;
    } else {
        form.remove_prefix(2);
    }
    if (folders.size() <= form.size() || !IsDosSeparator(folders[form.size()], slashSeparates)) return 0;
    for (std::size_t i = 0; i < form.size(); ++i) {
        char c = IsDosSeparator(folders[i], slashSeparates) ? '\\' : FoldCase(folders[i]);
        if (c != form[i]) return 0;
    }
    return form.size() + 1;
}

// Steps into one folder component; false when it names no folder.
bool EnterFolder(host::HostPath& folder, std::string_view component) {
    std::string name = DropTrailingDots(component);
    if (name.empty() || HasWildcard(name)) return false;
    if (name == "." || name == "..") {
        folder = host::JoinHostPath(folder, name);
        return true;
    }
    host::HostEntry entry;
    if (!host::FindEntry(folder, name, entry)) return false;
    host::HostPath next = host::JoinHostPath(folder, entry.hostName);
    bool isFolder = (entry.flags & host::kEntryDirectory) ||
                    ((entry.flags & host::kEntryAskHost) && (host::KindThroughLinks(next) & host::kEntryDirectory));
    if (!isFolder) return false;
    folder = std::move(next);
    return true;
}

// Walks the folders of a DOS folder part: its drive, then components that
// each end in a separator; on failure the folder is the deepest one
// reached. A folder part that begins with the working folder's DOS form
// names the working folder itself, whatever a look-up from the root would
// find: a case twin of a folder on the way cannot lead elsewhere.
bool WalkFolderPart(std::string_view folders, bool slashSeparates, host::HostPath& folder) {
    folders.remove_prefix(WorkingFolderPart(folders, slashSeparates));
    if (!host::StartWalk(folders, slashSeparates, folder)) return false;
    for (std::string_view component : FolderComponents(folders, slashSeparates)) {
        if (!EnterFolder(folder, component)) return false;
    }
    return true;
}

// The last folder part walked, and where it led. A search opens every file
// it finds under one folder part, and the programs make no folders, so the
// part is walked once a run.
struct FolderWalk {
    bool made = false;
    std::string folders;
    bool slashSeparates = false;
    bool reached = false;
    host::HostPath folder;
};

FolderWalk lastWalk;

bool WalkDosFolders(std::string_view folders, bool slashSeparates, host::HostPath& folder) {
    if (lastWalk.made && lastWalk.slashSeparates == slashSeparates && lastWalk.folders == folders) {
        folder = lastWalk.folder;
        return lastWalk.reached;
    }
    bool reached = WalkFolderPart(folders, slashSeparates, folder);
    lastWalk = {true, std::string(folders), slashSeparates, reached, folder};
    return reached;
}

}  // namespace

void ForgetFolderWalks() { lastWalk = FolderWalk{}; }

Resolved Resolve(std::string_view name, bool slashSeparates) {
    Resolved result;
    std::size_t folderLength = FolderPartLength(name, slashSeparates);
    std::string last = DropTrailingDots(name.substr(folderLength));
    bool reached = WalkDosFolders(name.substr(0, folderLength), slashSeparates, result.directory);
    if (!reached || last.empty() || HasWildcard(last)) {
        result.code = kPathNotFound;
        return result;
    }
    result.lastName = last;
    if (IsDeviceName(last)) {
        result.device = true;
        result.code = kFileNotFound;
    } else if (last != "." && last != "..") {
        host::HostEntry entry;
        if (host::FindEntry(result.directory, last, entry)) {
            result.lastName = std::move(entry.hostName);
            result.hidden = (entry.flags & host::kEntryHidden) != 0;
        } else {
            result.code = kFileNotFound;
        }
    }
    result.path = host::JoinHostPath(result.directory, result.lastName);
    return result;
}

std::int64_t FreeSpace(std::string_view dosName) {
    if (!host::NamesExistingDrive(dosName)) return -1;
    // The folder that would hold the name, or the nearest one that exists.
    host::HostPath folder;
    WalkDosFolders(dosName.substr(0, FolderPartLength(dosName, true)), true, folder);
    return host::FreeSpaceOf(folder);
}

namespace {

constexpr std::size_t kLookedUp = static_cast<std::size_t>(-1);

// A candidate of the search: an ordinary file that is not hidden, links
// followed, and whose name is not a device's.
bool IsCandidate(const host::HostPath& folder, const host::HostEntry& entry) {
    if ((entry.flags & host::kEntryHidden) || IsDeviceName(entry.shortName)) return false;
    if (entry.flags & host::kEntryRegular) return true;
    if (!(entry.flags & host::kEntryAskHost)) return false;
    return host::KindThroughLinks(host::JoinHostPath(folder, entry.hostName)) == host::kEntryRegular;
}

}  // namespace

int FindFirstFile(std::string_view pattern, SearchRecord& search) {
    search = SearchRecord{};
    std::string_view folders;
    std::string namePattern;
    host::HostPath folder;
    if (!SplitSearchPattern(pattern, folders, namePattern) || !WalkDosFolders(folders, false, folder)) {
        return kPathNotFound;
    }
    search.folder = host::TextOf(folder);
    search.pattern = namePattern;
    // One name without wildcards is looked up, not searched for, so that a
    // large folder is not read for it.
    std::string upper = UpperCaseDos(namePattern);
    if (!HasWildcard(upper) && IsValidDosName(upper)) {
        host::HostEntry entry;
        search.next = kLookedUp;
        if (!host::FindEntry(folder, namePattern, entry) || entry.shortName != upper || !IsCandidate(folder, entry)) {
            return kNoMoreFiles;
        }
        search.name = entry.shortName;
        return 0;
    }
    return FindNextFile(search);
}

int FindNextFile(SearchRecord& search) {
    if (search.next == kLookedUp) return kNoMoreFiles;
    host::HostPath folder = host::PathOf(search.folder);
    host::HostEntry entry;
    while (host::NextEntry(folder, search.next, entry)) {
        // Names that differ only in case share a short name, and appear once.
        if (entry.shortName == search.name) continue;
        if (!MatchesDosPattern(entry.shortName, search.pattern) || !IsCandidate(folder, entry)) continue;
        search.name = entry.shortName;
        return 0;
    }
    return kNoMoreFiles;
}

int QueryAttributes(std::string_view dosName, std::uint16_t& attributes) {
    attributes = 0;
    Resolved where = Resolve(dosName, false);
    if (where.code != 0) return where.code;
    return host::AttributesOf(where.path, attributes);
}

bool ListHostFolder(std::string_view hostPath, const std::function<void(const DosFolderEntry&)>& take) {
    host::HostPath folder;
    if (!host::HostFolderOf(hostPath, folder) || !host::ReadFolder(folder)) return false;
    std::size_t position = 0;
    host::HostEntry entry;
    while (host::NextEntry(folder, position, entry)) {
        std::uint8_t kind = entry.flags & (host::kEntryRegular | host::kEntryDirectory);
        if (entry.flags & host::kEntryAskHost) kind = host::KindThroughLinks(host::JoinHostPath(folder, entry.hostName));
        take({std::move(entry.shortName), std::move(entry.hostName), kind == host::kEntryDirectory,
              kind == host::kEntryRegular, (entry.flags & host::kEntryHidden) != 0});
    }
    return true;
}

}  // namespace platform
