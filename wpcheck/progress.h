// A line on a terminal's standard error once a run has gone on for a
// second, written over every tenth of a second and wiped at the end. It
// never enters the output.
#pragma once

#include <cstdint>

namespace wpcheck {

struct Progress {
    bool terminal = false;
    bool shown = false;
    std::uint64_t start = 0;  // milliseconds
    std::uint64_t last = 0;
};

Progress StartProgress();
void ShowProgress(Progress& progress, std::uint64_t checked);
// Before anything else is written to standard error, and at the end.
void WipeProgress(Progress& progress);

}  // namespace wpcheck
