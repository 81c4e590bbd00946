// One job's record: the file read and analysed, or why it was not.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "wpcheck/forms.h"
#include "wpcheck/member.h"
#include "wpcheck/picture_facts.h"
#include "wpcheck/repair_into.h"
#include "wpcheck/walk.h"

namespace wpcheck {

// A file's first bytes are read at once: a prefix's header, blocks and
// small packets are all there, so most files cost a single read. Reads
// further on go through a few windows, so that a chain that jumps about
// costs a read a window, not a read a block. Each thread keeps its own
// from file to file; not in thread-local storage, whose destructors
// mingw-w64 runs after it has freed the storage.
struct ReadWindows {
    static constexpr std::size_t kWindowBytes = 64 * 1024;
    struct Window {
        std::vector<std::uint8_t> bytes;
        std::uint64_t start = 0;
        std::size_t held = 0;
        std::uint64_t used = 0;  // when it was last read from
    };
    std::array<Window, 5> windows;  // the first holds the file's start
    std::uint64_t clock = 0;
};

// How each job is checked.
struct CheckSettings {
    Format format = Format::JsonLines;
    std::vector<std::string> hashNames;  // the fixity hashes to give of each whole file; none when empty
    bool onlyFindings = false;           // records only of files with findings, or that cannot be read
    int depth = 0;                       // containers opened one inside another; 0 opens none
    bool opensContainers = false;        // their libraries are loaded: a member's path given can be followed
    MemberReading reading;               // the digests of members as they stream, and the scratch budget
    bool verifyMembers = true;           // each member read to its end, for its container's checks (not --quick)
    bool shardGiven = false;
    std::string shardId;                 // written into every record when given
    bool safeFields = false;             // CSV and DROID fields kept from spreadsheets' formulas
    SalvageSettings salvage;             // --repair-into, --repair-options and --reader
};

// Writes the job's records to the sink: the file's, and where it is a
// container that is opened, each member's before it. Nothing ends the run:
// a file that cannot be analysed (no memory for it, or any other failure)
// has a record that says why. True when the file was read.
bool CheckJob(const Job& job, const CheckSettings& settings, Sink& sink, ReadWindows& windows, PictureFacts* picture = nullptr);

}  // namespace wpcheck
