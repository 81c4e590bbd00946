/*
 * Builds the header and the rows from one table of columns, so that a name and its value cannot
 * drift apart. CsvHead and CsvRow then add the optional columns in the same order: hashes, shard,
 * reader, salvage. CsvHead takes these from its arguments and CsvRow from the writer, so a caller
 * must keep the two in agreement or rows and header differ in length.
 */
#include "wpcheck/csv.h"

#include <string_view>

#include "wpcheck/repair_into.h"

namespace wpcheck {
namespace {

// What the columns are written from.
struct Row {
    const RecordWriter& writer;
    const CsvRowOf& of;
    // Never null, so a column may read it without testing read; a reference, so a Row must not
    // outlive the header it was made from.
    const HeaderFacts& h;  // the header read, or an empty one
    bool read = false;
    bool wpc = false;      // read, and a WPC file
};

std::string Number(std::int64_t value) { return std::to_string(value); }

struct Column {
    const char* name;
    std::string (*value)(const Row&);
};

// The order here is the order of the columns. The lambdas capture nothing, which lets them stand
// as plain function pointers in a constexpr table.
constexpr Column kColumns[] = {
    {"path", [](const Row& r) { return r.writer.subject->path; }},
    {"size", [](const Row& r) { return r.read ? std::to_string(r.h.size) : ""; }},
    {"error", [](const Row& r) { return r.of.error; }},
    {"wpc", [](const Row& r) { return std::string(!r.read ? "" : r.h.wpc ? "yes" : "no"); }},
    {"product", [](const Row& r) { return r.wpc ? r.h.productName : ""; }},
    {"file_type", [](const Row& r) { return r.wpc ? r.h.fileTypeName : ""; }},
    {"version", [](const Row& r) { return r.wpc ? Number(r.h.majorVersion) + "." + Number(r.h.minorVersion) : ""; }},
    {"version_name", [](const Row& r) { return r.h.versionName; }},
    {"document_offset", [](const Row& r) { return r.wpc ? Number(r.h.documentOffset) : ""; }},
    {"blocks", [](const Row& r) { return r.read ? std::to_string(r.writer.blocks) : ""; }},
    {"packets", [](const Row& r) { return r.read ? std::to_string(r.writer.packets) : ""; }},
    {"findings", [](const Row& r) { return r.writer.codes; }},
    {"repair",
     [](const Row& r) {
         const RepairOutcome* repair = r.of.repair;
         // A failure is asked about first, so a repair that fails is never shown as changes.
         return std::string(repair == nullptr ? "" : repair->fails ? "fails" : repair->changes ? "changes" : "unchanged");
     }},
    {"prefix_change",
     [](const Row& r) {
         const RepairOutcome* repair = r.of.repair;
         return repair != nullptr && !repair->fails ? Number(PrefixChange(r.h, *repair)) : "";
     }},
    {"damage", [](const Row& r) { return std::string(!r.read ? "" : r.writer.damage ? "yes" : "no"); }},
    {"skipped", [](const Row& r) { return r.of.skipped; }},
    {"puid", [](const Row& r) { return std::string(r.h.format != nullptr ? r.h.format->puid : ""); }},
    {"mime", [](const Row& r) { return std::string(r.h.format != nullptr && r.h.format->mime != nullptr ? r.h.format->mime : ""); }},
};

// A field as it stands, or in quotes with its quotes doubled where it
// holds what CSV parts fields or rows with.
void AddField(std::string& row, bool first, std::string_view field, bool safe = false) {
    // The caller says which field is first, since an empty row does not prove it: after an empty
    // first field the row is still empty, and the comma would be lost.
    if (!first) row += ',';
    // A formula without a comma, quote or line break must still go to AppendQuoted, which alone
    // adds the apostrophe.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos && !(safe && LooksLikeFormula(field))) {
        row += field;
        return;
    }
    AppendQuoted(row, field, safe);
}

constexpr std::string_view kLineEnd = "\r\n";

}  // namespace

bool LooksLikeFormula(std::string_view field) {
    // The test for empty comes first because front() on an empty view is undefined.
    if (field.empty() || std::string_view("=+-@\t").find(field.front()) == std::string_view::npos) return false;
    // A negative number is a number still.
    bool number = field.size() > 1 && field.front() == '-' &&
                  field.find_first_not_of("0123456789", 1) == std::string_view::npos;
    // Only digits may follow the minus: -12 is a number, while -1.5, -1+2 and a lone - still count
    // as formulas.
    return !number;
}

void AppendQuoted(std::string& row, std::string_view field, bool safe) {
    row += '"';
    // The apostrophe goes inside the quotes, so it is part of the value: with safe, =A"1 becomes
    // "'=A""1".
    if (safe && LooksLikeFormula(field)) row += '\'';
    for (char c : field) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

std::string CsvHead(const std::vector<std::string>& hashNames, bool shardColumn, bool readerColumn, bool salvageColumn) {
    std::string head;
    for (const Column& column : kColumns) AddField(head, head.empty(), column.name);
    for (const std::string& name : hashNames) AddField(head, false, name);
    if (shardColumn) AddField(head, false, "shard");
    if (readerColumn) AddField(head, false, "reader");
    if (salvageColumn) AddField(head, false, "salvage");
    return head.append(kLineEnd);
}

std::string CsvRow(const RecordWriter& writer, const CsvRowOf& of) {
    // Static, so that the reference in Row stays valid, and shared by all rows without a header.
    static const HeaderFacts kNone;
    Row row{writer, of, of.header != nullptr ? *of.header : kNone, of.header != nullptr, of.header != nullptr && of.header->wpc};
    std::string out;
    bool first = true;
    for (const Column& column : kColumns) {
        AddField(out, first, column.value(row), writer.sink->safeFields);
        first = false;
    }
    // A path not checked has no hashes.
    if (writer.hashNames != nullptr) {
        for (std::size_t i = 0; i < writer.hashNames->size(); ++i) {
            // A missing digest still gets its empty field, or later columns would shift: three
            // names and one digest give one value and two empty fields.
            AddField(out, false, row.read && i < writer.digests.size() ? writer.digests[i] : "");
        }
    }
    if (writer.subject->shard != nullptr) AddField(out, false, *writer.subject->shard, writer.sink->safeFields);
    // libwpd's characters, or "no" where it does not open the file.
    if (writer.sink->readerAsked) {
        // Empty means there is no reader result, which differs from "no" and from a file opened
        // with 0 characters.
        AddField(out, false, !writer.reader ? "" : writer.reader->opens ? std::to_string(writer.reader->characters) : "no");
    }
    if (writer.sink->salvageAsked) {
        AddField(out, false, writer.salvage != nullptr ? DescribeSalvage(*writer.salvage) : "", writer.sink->safeFields);
    }
    return out.append(kLineEnd);
}

}  // namespace wpcheck
