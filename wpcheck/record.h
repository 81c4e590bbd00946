// One record on its way out: what it is of, the sink its text goes into,
// and what its writer must remember from part to part. The forms (forms.h,
// csv.h, droid.h) write it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "wpcheck/facts.h"
#include "wpcheck/forecast.h"
#include "wpcheck/member.h"
#include "wpcheck/reader.h"

namespace wpcheck {

struct SalvageOutcome;

// Droid: the columns of DROID's CSV export, every field quoted.
enum class Format { Text, JsonLines, Csv, Droid };

// What a run's summary counts of one record.
struct RecordSummary {
    std::string puid;      // empty for none
    std::string kind;      // wpcheck's own product and file type, or "not a WPC file"; empty when not read
    std::vector<std::string> findings;  // "code (severity)", each once a record
    bool error = false;    // the path could not be read
    bool skipped = false;
    std::uint64_t bytesRead = 0;
};

// The text a file's record makes. Once it grows past a piece, spill (when
// set) sends what there is on, in the walk's order, and empties it. A field
// added here is one StartNextRecord clears.
struct Sink {
    std::string text;
    std::string problem;  // a line for standard error, for a path that could not be read
    std::function<void(Sink&)> spill;
    // Where a job gives more than one record (a container's members): sends
    // the record made so far on, whole, in its turn, and empties the sink
    // for the next.
    std::function<void(Sink&)> next;
    bool spilled = false;  // some of the record has gone on
    bool lineOpen = false; // and what went on last ended inside a line
    bool damage = false;   // the file has a finding of damage
    bool findings = false; // the file has findings of any kind
    // A member whose bytes its container could not give: damage of the
    // container, not a path of the host's that could not be read.
    bool memberUnread = false;
    // Where the record lies, for DROID's IDs given as records go out: the
    // containers around it, whether it is one whose members came first, the
    // folders of the walk around it, and whether it is a folder's.
    std::size_t level = 0;
    bool opened = false;
    std::size_t folderDepth = 0;
    bool folder = false;
    // CSV and DROID: a field that a spreadsheet would take for a formula
    // begins with an apostrophe (--safe-csv). Kept from record to record.
    bool safeFields = false;
    // --reader and --repair-into: every record has their fields. Kept from
    // record to record.
    bool readerAsked = false;
    bool salvageAsked = false;
    RecordSummary summary;
};

// Empties a sink for the next record of the same job: every field of the
// record's, the callbacks kept.
void StartNextRecord(Sink& sink);

// Where a container's member lies: the containers around it, outermost
// first, and what the innermost says of it.
struct MemberPlace {
    std::string hostPath;                 // the outermost container's, on the host
    std::vector<std::string> names;       // its path inside each container, outermost first
    std::vector<std::string> containers;  // the formats around it, outermost first
    const Member* member = nullptr;       // as the innermost gives it: a disk image's entry, a web archive's record
};

// What a record is of, and what is known of it before it is read: made
// once for each record, and held by its writer.
struct RecordSubject {
    std::string path;
    std::string attributes;  // "hidden", "system" or both, comma-joined; empty for most
    const std::string* shard = nullptr;  // --shard-id's text, written into every record; null for none
    std::int64_t modified = 0;     // the file's last write, seconds from 1970 in UTC
    bool modifiedKnown = false;
    const MemberPlace* place = nullptr;  // a member's; null for a file on the host
};

// One record on its way out: what the parts still to come need to know.
struct RecordWriter {
    Format format = Format::JsonLines;
    Sink* sink = nullptr;
    const RecordSubject* subject = nullptr;
    const ContainerFacts* container = nullptr;  // a container's that was opened
    const std::vector<std::string>* hashNames = nullptr;  // the hashes asked for, when any
    std::vector<std::string> digests;                     // of the whole file, in their order
    HeaderFacts header;
    bool readable = true;
    std::uint64_t blocks = 0;
    std::uint64_t packets = 0;
    bool packetsOpen = false;  // JSON: the packets' array has begun
    std::string codes;         // CSV: the findings' codes
    bool damage = false;
    // --reader: libwpd's verdict on the file; none where it is no WPC file
    // or too large for the reader.
    std::optional<ReaderVerdict> reader;
    // --repair-into: what was done for a file found with damage; null for
    // the others.
    const SalvageOutcome* salvage = nullptr;
};

// Whether a member lies in a disk image, whose entry and sectors its
// record gives.
bool InDiskImage(const MemberPlace& place);

RecordWriter StartRecord(Format format, Sink& sink, const RecordSubject& subject);

// How much longer a repair makes the prefix (negative: shorter).
std::int64_t PrefixChange(const HeaderFacts& header, const RepairOutcome& repair);

}  // namespace wpcheck
