// DROID's CSV columns, as its export writes them, and wpcheck's own behind
// them: a record's row is written without its ID and PARENT_ID, which are
// given as the rows are sent, in the order they go out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wpcheck/record.h"

namespace wpcheck {

// The header row, with a column for each hash asked for.
std::string DroidHead(const std::vector<std::string>& hashNames);

// Seconds from 1970 as "2026-12-24T08:30:00", in UTC.
std::string IsoTime(std::int64_t seconds);

// What a row is of: a file read (header set), one that could not be read
// (error set), or a folder.
struct DroidRowOf {
    const HeaderFacts* header = nullptr;
    std::string error;
    bool folder = false;
};

// A record's row from its URI on: every field quoted, the line ended in
// CR LF.
std::string DroidRowTail(const RecordWriter& writer, const DroidRowOf& of);

// The IDs of the rows sent so far: a container's and a folder's are given
// before those of what they hold, whose PARENT_ID they are, though a
// container's own row comes after its members'.
struct DroidNumbers {
    std::uint64_t next = 1;
    std::vector<std::uint64_t> containers;  // of the containers whose members are going out, outermost first
    std::vector<std::uint64_t> folders;     // of the folders the walk is in, outermost first
};

// The whole row of a record as it is sent: its ID and PARENT_ID, then its
// tail. level is how many containers lie around it, opened whether it is a
// container whose members came before it, folderDepth how many folders of
// the walk lie around it (or it, a folder row).
std::string SendDroidRow(DroidNumbers& numbers, const std::string& tail, std::size_t level, bool opened,
                         std::size_t folderDepth, bool folder);

}  // namespace wpcheck
