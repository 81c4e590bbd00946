/*
 * Redraws a counter line in place on standard error, where that is a terminal.
 */
#include "wpcheck/progress.h"

#include <string>

#include "platform/tree_console.h"

namespace wpcheck {

using platform::tree::Stream;

Progress StartProgress() {
    Progress progress;
    progress.terminal = platform::tree::IsTerminal(Stream::Error);
    progress.start = progress.last = platform::tree::MonotonicMilliseconds();
    return progress;
}

void ShowProgress(Progress& progress, std::uint64_t checked) {
    if (!progress.terminal) return;
    std::uint64_t now = platform::tree::MonotonicMilliseconds();
    // Until the first draw last equals start, so a call at 950 ms draws nothing, one at 1000
    // draws, and the next draw comes at 1100 or later.
    if (now - progress.start < 1000 || now - progress.last < 100) return;
    progress.last = now;
    progress.shown = true;
    platform::tree::Write(Stream::Error, "\rwpcheck: " + std::to_string(checked) + " files checked");
}

void WipeProgress(Progress& progress) {
    if (progress.shown) platform::tree::Write(Stream::Error, "\r\033[K");
    progress.shown = false;
}

}  // namespace wpcheck
