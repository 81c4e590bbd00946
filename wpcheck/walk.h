// The paths wpcheck checks: those given, in their order, and with -r every
// entry of the folders given, in the order of names. Every entry met has a
// job: a file to check, or why it is not checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host_tree.h"

namespace wpcheck {

struct Job {
    std::string path;
    std::string error;    // it could not be looked at or listed, or is no regular file
    std::string skipped;  // it is not checked by design: a link to a folder, a folder of another file system
    std::string attributes = {};  // Windows' attributes that the host's own search leaves out: "hidden", "system"
};

struct Walk {
    struct Level {
        std::string folder;
        platform::tree::FolderListing entries;
        std::size_t next = 0;
        std::uint64_t device = 0;
    };
    std::vector<std::string> paths;
    bool recursive = false;
    bool crossFileSystems = false;
    std::size_t nextPath = 0;
    std::vector<Level> stack;
};

// The next job of the walk; false when it is over. A tree of a million
// files is never held whole: only the folders on the way down.
bool NextJob(Walk& walk, Job& job);

}  // namespace wpcheck
