// A member of a container, as its container's reader hands it on: what
// the container says of it, and its bytes to read at any offset.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wpcheck/source.h"

namespace wpcheck {

// The run's scratch space, shared by every thread: bytes of members read
// from streams are kept there, from their second MiB on, as far as it goes.
struct ScratchBudget {
    std::uint64_t total = 0;
    std::atomic<std::uint64_t> left{0};
};

// How a container's members are read: the digests to compute of each as
// its bytes stream by, and the scratch space they may keep bytes in.
struct MemberReading {
    std::vector<std::string> hashNames;
    ScratchBudget* scratch = nullptr;
    // --carve: documents are carved from the sectors no file holds, of disk
    // images and of files that are no container wpcheck knows.
    bool carve = false;
};

struct Member {
    std::string name;       // its path inside, '/' between folders
    std::string shortName;  // a disk image's 8.3 name; empty elsewhere
    bool deleted = false;   // a disk image's entry that FAT marks deleted
    // A disk image's: its entry's address (The Sleuth Kit's, as icat takes
    // it) and the runs of sectors its data lies in, first and count.
    std::uint64_t address = 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sectors;
    std::string targetUri;  // a web archive's record: the address it was served from
    // A document carved from free sectors: where it begins in the image,
    // what ended it, and whether its text may go on past that end.
    bool carved = false;
    std::uint64_t carvedAt = 0;
    std::string carvedEnd;
    bool carvedMayGoOn = false;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // seconds from 1970 in UTC
    bool modifiedKnown = false;
    ByteSource read;         // its bytes, at any offset
    std::string* readError = nullptr;  // set once a read of its bytes has failed, and why
    // Set once a read needed more than the host could keep of it (the
    // scratch budget, a full scratch disk): the host's limit, not the
    // member's fault.
    const std::string* limit = nullptr;
    // Its digests, of all its bytes in order, as MemberReading asked:
    // false with error set where they could not be had whole.
    std::function<bool(std::vector<std::string>& digests, std::string& error)> hash;
    // A member read from a stream: reads the rest of its bytes, so that its
    // container checks what it stores of them (a zip's CRC-32, 7z's, a
    // decoder's own checks); why they do not come whole, or empty. With
    // keep, what it reads is kept, as far as the budget goes, to be read
    // again; without, only hashed. Unset where the container stores no check.
    std::function<std::string(bool keep)> verify;
    std::string skipped;     // why it is not checked: its size is given nowhere and it is too long to learn
};

using TakeMember = std::function<void(Member& member)>;

}  // namespace wpcheck
