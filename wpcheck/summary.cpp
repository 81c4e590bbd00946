/*
 * Adds up a run and words the result: Count takes in one record's summary at a time and fills the
 * totals and tally maps of a RunSummary, which SummaryText turns into a line of totals and a table
 * for each map that is not empty.
 */
#include "wpcheck/summary.h"

#include <algorithm>

namespace wpcheck {

void Count(RunSummary& summary, const RecordSummary& record) {
    summary.bytesRead += record.bytesRead;
    if (record.error) ++summary.errors;
    if (record.skipped) ++summary.skipped;
    // A record without a kind has added its bytes, error and skip above, but is no checked file
    // and enters no table.
    if (record.kind.empty()) return;
    ++summary.files;
    ++summary.byPuid[record.puid.empty() ? "none" : record.puid];
    ++summary.byKind[record.kind];
    for (const std::string& finding : record.findings) ++summary.byFinding[finding];
}

std::string SummaryText(const RunSummary& summary, std::uint64_t now, bool watched) {
    // Unsigned, so now must not lie before started on the same clock. 12345 ms is printed as 12.3
    // s, cut off rather than rounded.
    std::uint64_t milliseconds = now - summary.started;
    std::string text = "wpcheck: " + std::to_string(summary.files) + (summary.files == 1 ? " file" : " files") +
                       " checked, " + std::to_string(summary.errors) + (summary.errors == 1 ? " error" : " errors") +
                       ", " + std::to_string(summary.skipped) + " skipped, " + std::to_string(summary.bytesRead) +
                       " bytes read in " + std::to_string(milliseconds / 1000) + "." +
                       std::to_string(milliseconds % 1000 / 100) + " s";
    if (watched && milliseconds > 0) text += " (" + std::to_string(summary.files * 1000 / milliseconds) + " files a second)";
    text += "\n";
    auto table = [&](const char* title, const std::map<std::string, std::uint64_t>& counts) {
        if (counts.empty()) return;
        text += std::string("  ") + title + ":\n";
        // With names of 4 and 8 bytes, the shorter is followed by 6 spaces and the longer by 2, so
        // the counts begin in one column.
        std::size_t width = 0;
        for (const auto& [name, count] : counts) width = std::max(width, name.size());
        for (const auto& [name, count] : counts) {
            text += "    " + name + std::string(width - name.size() + 2, ' ') + std::to_string(count) + "\n";
        }
    };
    table("by PRONOM identifier", summary.byPuid);
    table("by product and file type", summary.byKind);
    table("files by finding", summary.byFinding);
    return text;
}

}  // namespace wpcheck
