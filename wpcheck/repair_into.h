// The copies --repair-into writes: for a document or setup file found with
// damage, KELDOR's repair where it reads sound, else the salvage, written
// under a folder of their own at the path the file was named by; and what
// libwpd makes of a file and its copy, where --reader asks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shared/rebuild.h"
#include "wpcheck/reader.h"
#include "wpcheck/record.h"
#include "wpcheck/salvage.h"
#include "wpcheck/source.h"

namespace wpcheck {

// Files larger than this are not salvaged here: the copy and its checks
// are made in memory.
constexpr std::uint64_t kMostSalvagedBytes = std::uint64_t{64} << 20;

struct SalvageSettings {
    std::string folder;       // empty: no copies are written
    RepairLetters letters;    // KELDOR's, for its repair
    bool reader = false;      // libwpd's verdicts, for each WordPerfect file and copy
    std::string tool;         // the program and its version, for the record
};

enum class CopyFrom { Keldor, Salvage };

// What was done for one file.
struct SalvageOutcome {
    std::string copy;     // the path written; empty where none was
    CopyFrom from = CopyFrom::Keldor;
    std::string refused;  // why no copy was written, where none was
    bool failed = false;  // refused because the host would not take it
    std::vector<SalvageChange> changes;  // the salvage's; none for KELDOR's
    std::string inputSha256;             // empty where this build computes no hashes
    std::string copySha256;
    std::optional<ReaderVerdict> copyReader;
    std::int64_t time = 0;  // seconds from 1970, UTC
    std::string tool;
};

// The names below the folder a file's copy goes at: its host path, less a
// leading root or drive (made whole first where it climbs with ".."), and
// a member's names inside each container. False with why set where a
// member's name would lead out (a "..").
bool CopyNames(const RecordSubject& subject, std::vector<std::string>& names, std::string& why);

// libwpd's verdict on a file's bytes; none where it is larger than the
// reader takes.
std::optional<ReaderVerdict> ReadWhole(std::uint64_t size, const ByteSource& read);

// Makes and writes the copy of a damaged file; before is the reader's
// verdict on the file, where asked.
SalvageOutcome SalvageFile(const SalvageSettings& settings, const RecordSubject& subject, std::uint64_t size,
                           const ByteSource& read, const std::optional<ReaderVerdict>& before);

// The text form's words: "libwpd opens it: 1432 characters"; "wrote
// out/A.WP: chain ended at block 3 (...)", or "none: why".
std::string DescribeVerdict(const std::optional<ReaderVerdict>& verdict);
std::string DescribeSalvage(const SalvageOutcome& outcome);

}  // namespace wpcheck
