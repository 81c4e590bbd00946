// What KELDOR, given option letters (none by default), would write for a file: foretold by
// a reader of its own, apart from the walk the report shows, so that the
// two readings check each other. Nothing of the output is kept whole.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "shared/rebuild.h"
#include "wpcheck/source.h"

namespace wpcheck {

struct RepairOutcome {
    bool changes = false;           // its output would differ from the file
    bool fails = false;             // KELDOR would stop, and leave no file
    bool textLost = false;          // ... for the text would not come through whole ("Problem with input file")
    std::int32_t prefixAfter = 0;   // the document offset it writes, as the 32-bit field holds it
    int packetsDropped = 0;
};

// For a document or setup file, which KELDOR takes.
RepairOutcome ForecastRepair(std::uint64_t size, const ByteSource& read, const RepairLetters& letters = {});

// One packet that KELDOR keeps: where its entry was in the walk, where its
// data comes from and where it goes.
struct KeptPacket {
    std::int64_t block = 0;  // the walk's block, from 1
    int index = 0;           // 1 to 4
    std::uint16_t type = 0;
    std::int64_t from = 0;   // in the file; for new standard flags, where the old ones were
    std::int64_t to = 0;     // in the output
    std::int64_t length = 0;
    bool standardFlags = false;
};

// Where KELDOR's output puts everything, for a picture; bounded as its walk
// is, by the thousand entries it keeps.
struct RepairLayout {
    bool taken = false;  // a document or setup file
    bool fails = false;
    bool textLost = false;     // it stops before it writes: the text would not come through whole
    std::int64_t stopsAt = 0;  // where KELDOR stops in its copy
    std::vector<std::int64_t> blocks;  // where each new index block goes
    std::vector<KeptPacket> packets;
    std::int64_t textFrom = 0;  // the document text: from its old place
    std::int64_t textTo = 0;    // to its new one
    std::int64_t textLength = 0;
    std::int64_t size = 0;      // of the whole output
};

RepairLayout ForecastLayout(std::uint64_t size, const ByteSource& read, const RepairLetters& letters = {});

using Take = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// The bytes KELDOR writes for the file, handed to take in order; false
// where it would stop or takes no such file (take has then had some of
// them, or none), or where take stops it.
bool WriteRepairedCopy(std::uint64_t size, const ByteSource& read, const RepairLetters& letters, const Take& take);

// The bytes KELDOR leaves for the file: the whole output, or nothing where
// it stops or takes no such file. For tests that set the forecast beside
// KELDOR's own output.
std::vector<std::uint8_t> PredictedRepair(std::uint64_t size, const ByteSource& read, const RepairLetters& letters = {});

}  // namespace wpcheck
