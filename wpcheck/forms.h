// The forms a record takes (text for a person, one JSON object a line, CSV
// rows, DROID's columns), written part by part as the analysis finds the
// facts, never held as a tree.
#pragma once

#include <string>
#include <vector>

#include "wpcheck/facts.h"
#include "wpcheck/forecast.h"
#include "wpcheck/record.h"

namespace wpcheck {

// Whole records of a path that was not checked: it could not be read, or
// it is no file to check (a link to a folder, a folder of another file
// system).
void WriteUnreadable(RecordWriter& writer, const std::string& error);
void WriteSkipped(RecordWriter& writer, const std::string& reason);
// The record of a folder the walk goes into: a row of DROID's columns, and
// nothing in the other forms.
void WriteFolder(RecordWriter& writer);
// The parts of a record of a file that was read, in this order.
void WriteHeader(RecordWriter& writer, const HeaderFacts& header);
void WriteBlock(RecordWriter& writer, const BlockFacts& block, const PacketFacts* packets, std::size_t count);
void WritePacket(RecordWriter& writer, const PacketFacts& packet);
void WriteFindings(RecordWriter& writer, const std::vector<Finding>& findings);
// repair is null for a file KELDOR does not take.
void WriteRepair(RecordWriter& writer, const RepairOutcome* repair);

// What comes before the first record (the CSV header row, with a column
// for each hash asked for), empty for the others.
std::string FormatHead(Format format, const std::vector<std::string>& hashNames = {}, bool shardColumn = false,
                       bool readerColumn = false, bool salvageColumn = false);

}  // namespace wpcheck
