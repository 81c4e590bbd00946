// The CSV form: a row a record, its columns a table that the header row
// and every row read, then a column for each hash asked for and, where a
// shard is named, one for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "wpcheck/record.h"

namespace wpcheck {

std::string CsvHead(const std::vector<std::string>& hashNames, bool shardColumn, bool readerColumn = false,
                    bool salvageColumn = false);

// What a row is of: a file read (header set, and repair where KELDOR takes
// it), or a path not checked, with its error or why it was skipped.
struct CsvRowOf {
    const HeaderFacts* header = nullptr;
    const RepairOutcome* repair = nullptr;
    std::string error;
    std::string skipped;
};

std::string CsvRow(const RecordWriter& writer, const CsvRowOf& of);

// A field in quotes, its own quotes doubled; with safe, one that begins as
// a spreadsheet's formula does (=, +, -, @, a tab) has an apostrophe
// before it, which the spreadsheet shows as text.
void AppendQuoted(std::string& row, std::string_view field, bool safe = false);

// Whether a spreadsheet would read the field as a formula (a negative
// number it reads as a number).
bool LooksLikeFormula(std::string_view field);

}  // namespace wpcheck
