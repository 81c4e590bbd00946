// What --summary says at the end of a run: the files by PRONOM identifier,
// by wpcheck's own reading and by finding, the errors and the bytes read.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "wpcheck/record.h"

namespace wpcheck {

struct RunSummary {
    std::map<std::string, std::uint64_t> byPuid;
    std::map<std::string, std::uint64_t> byKind;
    std::map<std::string, std::uint64_t> byFinding;  // files with it
    std::uint64_t files = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t started = 0;  // milliseconds
};

void Count(RunSummary& summary, const RecordSummary& record);
// For a person: counts in columns, each table by its names; the files a
// second where a person watches.
std::string SummaryText(const RunSummary& summary, std::uint64_t now, bool watched);

}  // namespace wpcheck
