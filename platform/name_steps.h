// The steps from a DOS name to what it names that every host takes alike;
// each host gives its own folder walk, look-up and path join.
#pragma once

#include <string>
#include <string_view>

#include "platform/dos_rules.h"
#include "platform/platform.h"

namespace platform {

// Calls enter on each component of a folder part that ends in a separator,
// in order; false as soon as one cannot be entered.
template <typename EnterFolder>
bool ForEachFolderComponent(std::string_view folders, bool slashSeparates, EnterFolder enter) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!IsDosSeparator(folders[i], slashSeparates)) continue;
        if (!enter(folders.substr(start, i - start))) return false;
        start = i + 1;
    }
    return true;
}

template <typename Path>
struct ResolvedName {
    int code = 0;    // 0, kFileNotFound or kPathNotFound
    Path directory;  // the host folder that holds the last component
    Path path;       // host path of the last component (as found, or as typed)
};

// Resolves a whole DOS name through a host's own steps:
// walkFolders(folders, slashSeparates, reached) reaches the folder part,
// findEntry(directory, component, found) finds the entry the last component
// names, and join(directory, hostName) makes its path.
template <typename Path, typename Reached, typename Found, typename WalkFolders, typename FindEntry, typename Join>
ResolvedName<Path> ResolveName(std::string_view name, bool slashSeparates, WalkFolders walkFolders,
                               FindEntry findEntry, Join join) {
    ResolvedName<Path> result;
    std::size_t folderLength = FolderPartLength(name, slashSeparates);
    std::string last = DropTrailingDots(name.substr(folderLength));
    Reached folder;
    bool reached = walkFolders(name.substr(0, folderLength), slashSeparates, folder);
    result.directory = std::move(folder.path);
    if (!reached || last.empty() || HasWildcard(last)) {
        result.code = kPathNotFound;
        return result;
    }
    Found entry;
    entry.hostName = last;
    if (last != "." && last != ".." && !findEntry(result.directory, last, entry)) {
        result.code = kFileNotFound;
        entry.hostName = last;
    }
    result.path = join(result.directory, entry.hostName);
    return result;
}

// A search pattern's folder part and its name pattern, with the name's end
// dots dropped; false when the name pattern holds a ":" (the search knows
// "\" and ":" only, and "/" is a character no DOS name holds).
inline bool SplitSearchPattern(std::string_view pattern, std::string_view& folders, std::string& namePattern) {
    std::size_t folderLength = FolderPartLength(pattern, false);
    folders = pattern.substr(0, folderLength);
    namePattern = DropTrailingDots(pattern.substr(folderLength));
    return namePattern.find(':') == std::string::npos;
}

}  // namespace platform
