// The directory search (find first, find next) and the attribute query.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>

#include "platform/posix/host.h"

namespace platform {

int FindFirstFile(std::string_view pattern, SearchRecord& search) {
    search = SearchRecord{};
    // The search knows "\\" and ":" only: "/" is a character no DOS name holds.
    std::size_t folderLength = host::FolderPartLength(pattern, false);
    std::string_view namePattern = pattern.substr(folderLength);
    host::ReachedFolder reached;
    if (namePattern.find(':') != std::string_view::npos ||
        !host::WalkFolders(pattern.substr(0, folderLength), false, reached)) {
        return kPathNotFound;
    }
    const std::string& directory = reached.path;

    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return kPathNotFound;
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name.front() == '.' || !IsValidDosName(name) || !MatchesDosPattern(name, namePattern)) continue;
        // Only links and entries of unknown type need a look at what they are.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::stat(host::JoinHostPath(directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (!regular) continue;
        search.matches.push_back(UpperCaseDos(name));
    }
    ::closedir(folder);
    std::sort(search.matches.begin(), search.matches.end());
    search.matches.erase(std::unique(search.matches.begin(), search.matches.end()), search.matches.end());
    return FindNextFile(search);
}

int FindNextFile(SearchRecord& search) {
    if (search.next >= search.matches.size()) return kNoMoreFiles;
    search.name = search.matches[search.next++];
    return 0;
}

int QueryAttributes(std::string_view dosName, std::uint16_t& attributes) {
    attributes = 0;
    host::Resolved where = host::Resolve(dosName, false);
    if (where.code != 0) return where.code;
    struct stat info;
    if (::stat(where.path.c_str(), &info) != 0) return kFileNotFound;
    std::uint16_t found = 0;
    if (S_ISDIR(info.st_mode)) found |= kAttributeDirectory;
    if (S_ISREG(info.st_mode)) found |= kAttributeArchive;
    if (::access(where.path.c_str(), W_OK) != 0) found |= kAttributeReadOnly;
    std::string_view last = std::string_view(where.path).substr(where.path.find_last_of('/') + 1);
    if (!last.empty() && last.front() == '.' && last != "." && last != "..") found |= kAttributeHidden;
    attributes = found;
    return 0;
}

}  // namespace platform
