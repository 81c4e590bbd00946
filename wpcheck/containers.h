// What wpcheck opens inside a file with -z: archives through libarchive
// (zip, tar and its compressions, 7z, cpio, cab, rar, ISO 9660), web
// archives by their records, FAT disk images through The Sleuth Kit. Each
// member comes with its bytes to read at any offset; a member read from a
// stream is pulled only as far as it is read, its first bytes kept in
// memory and the rest in a scratch file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "wpcheck/facts.h"
#include "wpcheck/source.h"

namespace wpcheck {

enum class ContainerKind { None, Archive, Compressed, Warc, DiskImage };

// What a file's first bytes show it to be (first holds up to 64 KiB:
// ISO 9660's mark lies at 32769); None for anything else.
ContainerKind SniffContainer(const std::uint8_t* first, std::size_t count);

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

// Whether this build opens containers at all.
bool OpensContainers();
// Loads the libraries that open them, once, before any is opened; false
// with error set when they cannot be.
bool LoadContainerLibraries(std::string& error);

// Calls take for every member in the container's order; opened says what
// the container is (known before its first member), how far it got, and
// whether its format was made out at all. The bytes of one member can be
// read only while take has it.
void OpenContainer(ContainerKind kind, std::uint64_t size, const ByteSource& read, ContainerFacts& opened,
                   const TakeMember& take);

}  // namespace wpcheck
