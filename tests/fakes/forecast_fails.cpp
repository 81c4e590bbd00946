// A forecast that can never be made: every repair it foretells runs out of
// memory, so that wpcheck's record of a file that cannot be analysed shows.
#include <new>

#include "wpcheck/forecast.h"

namespace wpcheck {

RepairOutcome ForecastRepair(std::uint64_t, const ByteSource&, const RepairLetters&) { throw std::bad_alloc(); }

bool WriteRepairedCopy(std::uint64_t, const ByteSource&, const RepairLetters&, const Take&) { return false; }

std::vector<std::uint8_t> PredictedRepair(std::uint64_t, const ByteSource&, const RepairLetters&) { return {}; }

RepairLayout ForecastLayout(std::uint64_t, const ByteSource&, const RepairLetters&) { return {}; }

}  // namespace wpcheck
