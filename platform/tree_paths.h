// Host paths as wpcheck takes them, in today's terms: no DOS names, no
// drives, no short names. What a path is, and paths joined and made whole.
#pragma once

#include <cstdint>
#include <string>

namespace platform::tree {

enum class PathKind {
    Missing,
    File,
    Folder,
    Dangling,  // a symbolic link that leads nowhere
    Other,     // a FIFO, a socket, a device
};

struct PathInfo {
    PathKind kind = PathKind::Missing;
    std::uint64_t device = 0;  // the file system that holds it
    std::uint64_t object = 0;  // which file of it
    std::string error;         // why it could not be looked at
    bool hidden = false;       // Windows' attributes; never set on POSIX hosts
    bool system = false;
};

// Follows symbolic links.
PathInfo LookAt(const std::string& path);

// A folder's path and an entry's name, joined by the host's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// A path made whole from the working folder, as the host would take it.
std::string AbsolutePath(const std::string& path);

}  // namespace platform::tree
