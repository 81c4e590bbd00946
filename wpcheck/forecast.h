// What KELDOR, with no option letters, would write for a file: foretold by
// a reader of its own, apart from the walk the report shows, so that the
// two readings check each other. Nothing of the output is kept whole.
#pragma once

#include <cstdint>
#include <vector>

#include "wpcheck/source.h"

namespace wpcheck {

struct RepairOutcome {
    bool changes = false;           // its output would differ from the file
    bool fails = false;             // KELDOR would stop with run-time error 100
    std::int32_t prefixAfter = 0;   // the document offset it writes, as the 32-bit field holds it
    int packetsDropped = 0;
};

// For a document or setup file, which KELDOR takes.
RepairOutcome ForecastRepair(std::uint64_t size, const ByteSource& read);

// The bytes KELDOR writes for the file: the whole output, or what it has
// written when it stops; empty where it takes no such file. For tests that
// set the forecast beside KELDOR's own output.
std::vector<std::uint8_t> PredictedRepair(std::uint64_t size, const ByteSource& read);

}  // namespace wpcheck
