// From a DOS name to a host path: drive C: is the host root, each component
// is found without regard to the case of a to z.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_rules.h"
#include "platform/posix/host.h"

namespace platform::host {
namespace {

// The names of the folder last looked into, sorted as DOS compares them
// once it is looked into again, so that a name that differs from the host
// name only in case is found without reading the folder anew.
struct FolderListing {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::vector<std::string> names;
    bool sorted = false;  // sorted at the second look-up: one look-up is cheaper as a scan
    bool lookedUp = false;
};

struct PathState {
    std::string workingDirectory;
    FolderListing listing;
};

PathState paths;

bool IsSeparator(char c, bool slashSeparates) { return c == '\\' || (slashSeparates && c == '/'); }

// The listing of a folder, read anew when the folder is another or has
// changed since.
FolderListing* ListingOf(const std::string& directory, const struct stat* known) {
    struct stat info;
    if (known != nullptr) {
        info = *known;
    } else if (::stat(directory.c_str(), &info) != 0) {
        return nullptr;
    }
    FolderListing& listing = paths.listing;
    if (listing.path == directory && listing.device == info.st_dev && listing.inode == info.st_ino &&
        listing.modified.tv_sec == info.st_mtim.tv_sec && listing.modified.tv_nsec == info.st_mtim.tv_nsec) {
        return &listing;
    }
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return nullptr;
    listing = FolderListing{directory, info.st_dev, info.st_ino, info.st_mtim, {}};
    while (dirent* entry = ::readdir(folder)) listing.names.emplace_back(entry->d_name);
    ::closedir(folder);
    return &listing;
}

// The host entry of a directory that a DOS component names (ChooseEntry).
// When the exact spelling is found, exactInfo says what the entry itself is.
// directoryInfo, when the caller has it, is what the directory is now.
bool FindEntry(const std::string& directory, std::string_view component, std::string& found,
               struct stat* exactInfo = nullptr, const struct stat* directoryInfo = nullptr) {
    // A component with "/" never names an entry; without this it would
    // reach into another folder.
    if (component.find('/') != std::string_view::npos || component.empty()) return false;
    struct stat info;
    std::string exact = JoinHostPath(directory, component);
    if (::lstat(exact.c_str(), exactInfo != nullptr ? exactInfo : &info) == 0) {
        found = std::string(component);
        return true;
    }
    if (exactInfo != nullptr) exactInfo->st_mode = 0;
    FolderListing* listing = ListingOf(directory, directoryInfo);
    if (listing == nullptr) return false;
    std::size_t chosen = kNoEntry;
    if (!listing->lookedUp) {
        listing->lookedUp = true;
        chosen = ChooseEntry(listing->names, component);
    } else {
        if (!listing->sorted) {
            std::sort(listing->names.begin(), listing->names.end(), DosOrder);
            listing->sorted = true;
        }
        chosen = ChooseSortedEntry(listing->names, component);
    }
    if (chosen == kNoEntry) return false;
    found = listing->names[chosen];
    return true;
}

// Steps into one directory component; false when it names no directory.
bool EnterDirectory(ReachedFolder& folder, std::string_view component) {
    std::string name = DropTrailingDots(component);
    if (name.empty() || HasWildcard(name)) return false;
    folder.infoKnown = false;
    if (name == "." || name == "..") {
        folder.path = JoinHostPath(folder.path, name);
        return true;
    }
    std::string entry;
    struct stat info;
    if (!FindEntry(folder.path, name, entry, &info)) return false;
    std::string next = JoinHostPath(folder.path, entry);
    // A folder found by its exact spelling is known to be one; links and
    // names found without regard to case are looked at.
    if (S_ISDIR(info.st_mode)) {
        folder.info = info;
        folder.infoKnown = true;
    } else if (!IsHostDirectory(next)) {
        return false;
    }
    folder.path = std::move(next);
    return true;
}

}  // namespace

void ResetPaths() { paths = PathState{}; }

const std::string& WorkingDirectory() {
    std::string& known = paths.workingDirectory;
    if (!known.empty()) return known;
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return known.assign(1, '/');
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return known = buffer;
}

std::string JoinHostPath(const std::string& directory, std::string_view entry) {
    if (!directory.empty() && directory.back() == '/') return directory + std::string(entry);
    return directory + "/" + std::string(entry);
}

bool IsHostDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool TakeDrive(std::string_view& name) {
    if (name.size() >= 2 && name[1] == ':') {
        if (name[0] != 'C' && name[0] != 'c') return false;
        name.remove_prefix(2);
    }
    return true;
}

std::size_t FolderPartLength(std::string_view name, bool slashSeparates) {
    std::size_t length = (name.size() >= 2 && name[1] == ':') ? 2 : 0;
    for (std::size_t i = length; i < name.size(); ++i) {
        if (IsSeparator(name[i], slashSeparates)) length = i + 1;
    }
    return length;
}

bool WalkFolders(std::string_view folders, bool slashSeparates, ReachedFolder& folder) {
    bool driveExists = TakeDrive(folders);
    bool fromRoot = !folders.empty() && IsSeparator(folders.front(), slashSeparates);
    // Names from the working folder stay relative, so that the host walks no
    // more of the path than the name holds.
    folder.path = fromRoot ? std::string(1, '/') : std::string(1, '.');
    folder.infoKnown = false;
    if (!driveExists) return false;
    if (fromRoot) folders.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!IsSeparator(folders[i], slashSeparates)) continue;
        if (!EnterDirectory(folder, folders.substr(start, i - start))) return false;
        start = i + 1;
    }
    return true;
}

Resolved Resolve(std::string_view name, bool slashSeparates) {
    Resolved result;
    std::size_t folderLength = FolderPartLength(name, slashSeparates);
    ReachedFolder folder;
    bool reached = WalkFolders(name.substr(0, folderLength), slashSeparates, folder);
    result.directory = folder.path;
    if (!reached) {
        result.code = kPathNotFound;
        return result;
    }
    std::string last = DropTrailingDots(name.substr(folderLength));
    if (last.empty() || HasWildcard(last)) {
        result.code = kPathNotFound;
        return result;
    }
    std::string entry = last;
    if (last != "." && last != ".." &&
        !FindEntry(result.directory, last, entry, nullptr, folder.infoKnown ? &folder.info : nullptr)) {
        result.code = kFileNotFound;
    }
    result.path = JoinHostPath(result.directory, entry);
    return result;
}

}  // namespace platform::host
