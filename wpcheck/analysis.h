// What wpcheck learns of one file: its prefix, read as TAMBRIL reads it, the
// findings against it, and what a repair by KELDOR (no option letters)
// would write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace wpcheck {

// Reads up to count bytes of the file at an offset and tells how many came.
using ByteSource = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

struct BlockInfo {
    int number = 0;  // from 1
    std::int64_t offset = 0;
    std::uint16_t blockType = 0;
    std::uint16_t indexCount = 0;
    std::uint16_t blockSize = 0;
    std::int32_t nextBlockOffset = 0;
};

struct PacketInfo {
    int block = 0;  // the number of the block that holds its entry
    int index = 0;  // 1 to 4
    std::int64_t entryAt = 0;
    std::uint16_t type = 0;
    std::string description;
    std::int32_t length = 0;
    std::int32_t offset = 0;
};

struct Finding {
    std::string code;  // stable: scripts act on it
    std::string message;
};

// For the files KELDOR takes: those whose chain is walked.
struct RepairOutcome {
    bool changes = false;  // its output would differ from the file
    bool fails = false;    // KELDOR would stop with run-time error 100
    std::int64_t prefixAfter = 0;  // the document offset the repair writes
    int packetsDropped = 0;
};

struct FileReport {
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
    bool document = false;  // a WordPerfect document, with text behind its prefix
    bool walked = false;    // a document or setup file, whose chain is read
    std::vector<BlockInfo> blocks;
    std::vector<PacketInfo> packets;
    std::vector<Finding> findings;
    RepairOutcome repair;
};

FileReport AnalyseFile(std::uint64_t size, const ByteSource& read);

// The bytes KELDOR with no option letters writes for the file: the whole
// output, or what it has written when it stops (empty where it takes no
// such file).
std::vector<std::uint8_t> PredictedRepair(std::uint64_t size, const ByteSource& read);

}  // namespace wpcheck
