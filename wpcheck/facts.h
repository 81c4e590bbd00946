// What wpcheck learns of a file, as plain facts: its header, each index
// block and packet the walk meets, the findings against them, and what the
// file holds as a container. The analysis finds them; the forms and the
// picture are made of them.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "wpcheck/pronom.h"

namespace wpcheck {

// A 32-bit offset field as the walk reads at it: taken unsigned.
constexpr std::int64_t FilePosition(std::int32_t offset) { return static_cast<std::uint32_t>(offset); }

struct HeaderFacts {
    std::uint64_t size = 0;
    bool wpc = false;
    int product = 0;
    int fileType = 0;
    std::string productName;
    std::string fileTypeName;
    int majorVersion = 0;
    int minorVersion = 0;
    std::string versionName;  // empty where the bytes name no version
    std::int32_t documentOffset = 0;
    std::uint16_t encryptionKey = 0;
    bool encrypted = false;    // a key is set: what follows the header is not plain
    bool laterPrefix = false;  // WordPerfect 6 or later, whose prefix has another shape
    bool document = false;  // a WordPerfect document, with text behind its prefix
    bool walked = false;    // a plain 5.x document or setup file, whose chain is read
    const PronomFormat* format = nullptr;  // by PRONOM's signatures; null where none matches
};

struct BlockFacts {
    std::int64_t number = 0;  // from 1
    std::int32_t offset = 0;
    std::uint16_t blockType = 0;
    std::uint16_t indexCount = 0;
    std::uint16_t blockSize = 0;
    std::int32_t nextBlockOffset = 0;
};

struct PacketFacts {
    std::int64_t block = 0;  // the number of the block that holds its entry
    int index = 0;           // 1 to 4
    std::int32_t entryAt = 0;
    std::uint16_t type = 0;
    std::string description;
    std::uint32_t length = 0;  // as the readers take it: unsigned
    std::int32_t offset = 0;
};

enum class Severity {
    Damage,  // the file as it stands cannot be read whole
    Note,    // what a healthy file may show
};

// A finding that has no one place in the file.
constexpr std::int64_t kNoPlace = INT64_MIN;

struct Finding {
    std::string code;  // stable: scripts act on it
    Severity severity = Severity::Note;
    std::string message;
    std::uint64_t count = 1;  // more than 1: it sums up so many of one code
    std::int64_t at = kNoPlace;  // the offset it is found at, for the picture
};

// A file opened as a container: what it is, how many members it gave, and
// why it could not be read to its end (empty when it was). A file whose
// first bytes merely looked like a container's is not recognised: its
// format names only the kind it looked like.
struct ContainerFacts {
    std::string format;  // "zip", "tar.gz", "7z", "iso9660", "warc.gz", "fat12", "mbr", ...
    std::uint64_t members = 0;
    std::string error;
    bool recognised = true;
    // A zip whose members share bytes, which is not read: which do.
    std::string overlap;
    // Its members whose bytes did not come whole from it: how many, and the
    // first's name and why.
    std::uint64_t damagedMembers = 0;
    std::string firstDamaged;
    // The library its kind needs could not be loaded: why. It is not read.
    std::string unloaded;
};

}  // namespace wpcheck
