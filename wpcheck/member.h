// A member of a container, as its container's reader hands it on: what
// the container says of it, and its bytes to read at any offset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wpcheck/source.h"

namespace wpcheck {

struct Member {
    std::string name;       // its path inside, '/' between folders
    std::string shortName;  // a disk image's 8.3 name; empty elsewhere
    bool deleted = false;   // a disk image's entry that FAT marks deleted
    // A disk image's: its entry's address (The Sleuth Kit's, as icat takes
    // it) and the runs of sectors its data lies in, first and count.
    std::uint64_t address = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sectors;
    std::string targetUri;  // a web archive's record: the address it was served from
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds from 1970 in UTC
    bool modifiedKnown = false;
    ByteSource read;         // its bytes, at any offset
    std::string* readError = nullptr;  // set once a read of its bytes has failed, and why
    std::string skipped;     // why it is not checked: its size is given nowhere and it is too long to learn
};

using TakeMember = std::function<void(Member& member)>;

}  // namespace wpcheck
