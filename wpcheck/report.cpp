/*
 * Turns the report on one checked file into indented text, a JSON line, a CSV row or an SVG
 * picture. FormatFile chooses among the first three, and FormatHead gives the column line that has
 * to stand before the CSV rows. LayoutPicture stands apart and draws the same report's blocks and
 * packets along a scaled axis. The functions share no state and write nothing out; each returns a
 * string built from the CheckedFile. A value that an unreadable, non-WPC or unwalked file lacks
 * becomes null in JSON and an empty field in CSV, so a reader can count on a fixed shape.
 */
#include "wpcheck/report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <sstream>

#include "shared/prefix.h"
#include "shared/text.h"

namespace wpcheck {
namespace {

using json = nlohmann::ordered_json;

// The bytes a repair's prefix gains (or, negative, loses).
std::int64_t PrefixChange(const FileReport& r) { return r.repair.prefixAfter - r.documentOffset; }

// The ordered JSON type keeps keys as they are inserted, so the order of the assignments here is
// the order in the output. Every record carries the same top-level keys, with null where there is
// nothing to tell.
json JsonOf(const CheckedFile& file) {
    const FileReport& r = file.report;
    json object = {{"path", file.path}, {"readable", file.readable}};
    object["error"] = file.readable ? json(nullptr) : json(file.error);
    object["size"] = file.readable ? json(r.size) : json(nullptr);
    object["wpc"] = file.readable ? json(r.wpc) : json(nullptr);
    if (!r.wpc) {
        for (const char* field : {"product", "fileType", "version", "documentOffset"}) object[field] = nullptr;
    } else {
        object["product"] = {{"code", r.product}, {"name", r.productName}};
        object["fileType"] = {{"code", r.fileType}, {"name", r.fileTypeName}};
        object["version"] = {{"major", r.majorVersion}, {"minor", r.minorVersion},
                             {"name", r.versionName.empty() ? json(nullptr) : json(r.versionName)}};
        object["documentOffset"] = r.documentOffset;
    }
    // Made an array from the start, because a default json value would print as null when the file
    // has no blocks.
    json blocks = json::array();
    for (const BlockInfo& b : r.blocks) {
        blocks.push_back({{"number", b.number}, {"offset", b.offset}, {"blockType", b.blockType},
                          {"indexCount", b.indexCount}, {"blockSize", b.blockSize}, {"nextBlockOffset", b.nextBlockOffset}});
    }
    object["blocks"] = blocks;
    json packets = json::array();
    for (const PacketInfo& p : r.packets) {
        packets.push_back({{"block", p.block}, {"index", p.index}, {"entryAt", p.entryAt}, {"type", p.type},
                           {"description", p.description}, {"length", p.length}, {"offset", p.offset}});
    }
    object["packets"] = packets;
    json findings = json::array();
    for (const Finding& f : r.findings) findings.push_back({{"code", f.code}, {"message", f.message}});
    object["findings"] = findings;
    const RepairOutcome& repair = r.repair;
    if (!r.walked) {
        object["repair"] = nullptr;
    } else {
        // A repair that fails has no resulting prefix, so the length after and the change are
        // null, while the length before still stands.
        object["repair"] = {{"changes", repair.changes},
                            {"fails", repair.fails},
                            {"prefixBefore", r.documentOffset},
                            {"prefixAfter", repair.fails ? json(nullptr) : json(repair.prefixAfter)},
                            {"prefixChange", repair.fails ? json(nullptr) : json(PrefixChange(r))},
                            {"packetsDropped", repair.packetsDropped}};
    }
    return object;
}

// A CSV field, quoted where it must be.
std::string CsvField(const std::string& text) {
    // Only a comma, a quote or a line break forces quoting. Quotes inside are doubled: a"b,c
    // becomes "a""b,c".
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

// The fields are pushed in the order of the fourteen columns FormatHead names; adding or moving
// one here means doing the same there, or the values land under the wrong heading.
std::string CsvRow(const CheckedFile& file) {
    const FileReport& r = file.report;
    std::vector<std::string> fields;
    fields.push_back(file.path);
    fields.push_back(file.readable ? std::to_string(r.size) : "");
    fields.push_back(file.readable ? "" : file.error);
    fields.push_back(!file.readable ? "" : r.wpc ? "yes" : "no");
    fields.push_back(r.wpc ? r.productName : "");
    fields.push_back(r.wpc ? r.fileTypeName : "");
    fields.push_back(r.wpc ? std::to_string(r.majorVersion) + "." + std::to_string(r.minorVersion) : "");
    fields.push_back(r.versionName);
    fields.push_back(r.wpc ? std::to_string(r.documentOffset) : "");
    fields.push_back(file.readable ? std::to_string(r.blocks.size()) : "");
    fields.push_back(file.readable ? std::to_string(r.packets.size()) : "");
    // Codes are joined with semicolons, so that the list stays one field without needing quotes
    // for its separators. A code found twice is listed twice.
    std::string codes;
    for (const Finding& f : r.findings) {
        if (!codes.empty()) codes += ';';
        codes += f.code;
    }
    fields.push_back(codes);
    const RepairOutcome& repair = r.repair;
    fields.push_back(!r.walked ? "" : repair.fails ? "fails" : repair.changes ? "changes" : "unchanged");
    fields.push_back(r.walked && !repair.fails ? std::to_string(PrefixChange(r)) : "");
    std::string row;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += ',';
        row += CsvField(fields[i]);
    }
    return row.append("\r\n");
}

// Each early return ends the text at the last thing known: an unreadable file gets its error, a
// file that is not WPC its size, and neither goes on to blocks or repair.
std::string TextOf(const CheckedFile& file) {
    const FileReport& r = file.report;
    std::string text = file.path + "\n";
    if (!file.readable) return text + "  cannot be read: " + file.error + "\n";
    if (!r.wpc) return text + "  " + std::to_string(r.size) + " bytes, not a WPC file\n";
    text += "  " + std::to_string(r.size) + " bytes, " + r.productName + " " + r.fileTypeName + ", version " +
            std::to_string(r.majorVersion) + "." + std::to_string(r.minorVersion);
    if (!r.versionName.empty()) text += " (" + r.versionName + ")";
    // Only a document has text behind its prefix.
    text += r.document ? "\n  document text at offset " : "\n  prefix ends at offset ";
    text += HexText(static_cast<std::uint32_t>(r.documentOffset)) + " hex\n";
    // The packets stand in the order of their blocks.
    auto packet = r.packets.begin();
    // One iterator runs through the packets across all the blocks and never goes back. A packet
    // whose block number is out of step with the block order would hold it there, and the packets
    // after it would not be printed.
    for (const BlockInfo& b : r.blocks) {
        text += "  block " + std::to_string(b.number) + " at " + HexText(static_cast<std::uint32_t>(b.offset)) + " hex\n";
        for (; packet != r.packets.end() && packet->block == b.number; ++packet) {
            const PacketInfo& p = *packet;
            text += "    " + std::to_string(p.index) + ": type " + HexText(static_cast<std::uint32_t>(p.type)) + " hex, " + p.description + ", " +
                    std::to_string(p.length) + (p.length == 1 ? " byte at " : " bytes at ") + HexText(static_cast<std::uint32_t>(p.offset)) + " hex\n";
        }
    }
    for (const Finding& f : r.findings) text += "  " + f.code + ": " + f.message + "\n";
    const RepairOutcome& repair = r.repair;
    if (r.walked) {
        if (repair.fails) {
            text += "  keldor: would stop part-way (run-time error 100)\n";
        } else if (!repair.changes) {
            text += "  keldor: would leave the file as it is\n";
        } else {
            std::int64_t change = PrefixChange(r);
            // to_string writes a minus by itself, so only the plus is added: 512 to 548 bytes
            // reads (+36), 548 to 512 reads (-36), and a change that keeps the length reads (0).
            text += "  keldor: would change the file; its prefix goes from " + std::to_string(r.documentOffset) +
                    " to " + std::to_string(repair.prefixAfter) + " bytes (" + (change > 0 ? "+" : "") +
                    std::to_string(change) + ")\n";
        }
    }
    return text;
}

}  // namespace

std::string FormatHead(Format format) {
    if (format != Format::Csv) return {};
    return "path,size,error,wpc,product,file_type,version,version_name,document_offset,blocks,packets,findings,"
           "repair,prefix_change\r\n";
}

std::string FormatFile(const CheckedFile& file, Format format) {
    switch (format) {
        case Format::Text: return TextOf(file);
        // The indent of -1 keeps the record on one line, as JSON Lines needs. With the replace
        // handler, bytes that are not valid UTF-8, as a path may hold, become U+FFFD; the default
        // handler would throw.
        case Format::JsonLines: return JsonOf(file).dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        case Format::Csv: return CsvRow(file);
    }
    return {};
}

// ---- The picture ----

namespace {

// The name is both the legend's label and its key, so two kinds with one name would share a legend
// entry.
struct Kind {
    const char* name;
    const char* colour;
};

constexpr Kind kHeaderKind = {"header", "#4d4d4d"};
constexpr Kind kBlockKind = {"index block", "#1f4e9c"};
constexpr Kind kTextKind = {"document text", "#c8d6c0"};
constexpr Kind kGapKind = {"gap (no entry points here)", "#ffffff"};
constexpr Kind kOverlapKind = {"overlap", "#d62728"};

// The first match wins, so a type tested by itself is settled before the ranges below it are
// looked at. Whatever matches nothing is still drawn, as the last kind.
Kind PacketKind(const PacketInfo& p) {
    if (p.type == kPacketDeleted) return {"deleted packet", "#bbbbbb"};
    if (p.type == kPacketGraphicImageData) return {"graphic image data", "#ff7f0e"};
    if (p.type == kPacketFormatterHashTable) return {"formatter hash table", "#9467bd"};
    if (p.type >= kPacketFirstStyle && p.type <= kPacketLastStyle) return {"style", "#2ca02c"};
    if (p.type == kPacketFontNamePool || p.type == kPacketFontsUsed ||
        (p.type >= kPacketFirstFontTable && p.type <= kPacketLastFontTable)) {
        return {"fonts", "#8c564b"};
    }
    if (p.type == kPacketDocumentSummary || p.type == kPacketDocumentDefaults || p.type == kPacketDocumentFlags) {
        return {"summary, defaults, flags", "#17becf"};
    }
    return {"other packet", "#e377c2"};
}

// Each character is looked at once, so the ampersand of an entity just written is not escaped
// again: a<b becomes a&lt;b.
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

}  // namespace

// Shapes are painted in the order they are written, later ones over earlier: gap, header, index
// blocks, document text, packets, then overlaps in a strip below the bar. Changing the order
// changes what stays visible.
std::string LayoutPicture(const CheckedFile& file) {
    const FileReport& r = file.report;
    constexpr double kWidth = 1000;
    constexpr double kBar = 60;
    std::int64_t extent = static_cast<std::int64_t>(r.size);
    // A packet may claim bytes past the end of the file, and the axis stretches to hold it. With a
    // size of 1000 and a packet of 300 bytes at 900, the extent is 1200 and the file itself ends
    // at x = 853.
    for (const PacketInfo& p : r.packets) {
        if (p.length > 0 && p.offset >= 0) extent = std::max(extent, std::int64_t{p.offset} + p.length);
    }
    // An empty file would otherwise make x divide by zero.
    extent = std::max<std::int64_t>(extent, 1);
    auto x = [&](std::int64_t at) { return 20 + kWidth * static_cast<double>(at) / static_cast<double>(extent); };
    std::ostringstream svg;
    std::map<std::string, std::string> used;
    auto rect = [&](std::int64_t from, std::int64_t to, const Kind& kind, double top, double height, const std::string& title) {
        // An empty span is neither drawn nor entered in the legend, so the legend shows only kinds
        // that have a rectangle. A span that is drawn is at least 0.5 wide, or a few bytes in a
        // large file would vanish.
        if (to <= from) return;
        used[kind.name] = kind.colour;
        svg << "<rect x=\"" << x(from) << "\" y=\"" << top << "\" width=\"" << std::max(0.5, x(to) - x(from))
            << "\" height=\"" << height << "\" fill=\"" << kind.colour << "\" stroke=\"#000\" stroke-width=\"0.2\">"
            << "<title>" << Escaped(title) << "</title></rect>\n";
    };
    // The height is 390. Twelve kinds can occur, which puts the last legend line at 130 + 11 * 22
    // = 372; a thirteenth would fall at 394, outside the picture.
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1040\" height=\"" << 150 + 24 * 10
        << "\" font-family=\"sans-serif\" font-size=\"12\">\n";
    svg << "<text x=\"20\" y=\"20\">" << Escaped(file.path) << ": " << r.size << " bytes, drawn to scale</text>\n";
    // Laid under everything else, so that what stays white is what no later shape covers.
    rect(0, r.size, kGapKind, 30, kBar, "not pointed at by any entry");
    rect(0, std::min<std::int64_t>(kHeaderSize, extent), kHeaderKind, 30, kBar, "header, 16 bytes");
    for (const BlockInfo& b : r.blocks) {
        rect(b.offset, b.offset + std::int64_t{kIndexBlockSize}, kBlockKind, 30, kBar, "index block " + std::to_string(b.number));
    }
    // The sign is tested before the cast, since a negative offset would turn into a huge unsigned
    // number. An offset at or past the end leaves no text to draw.
    if (r.wpc && r.documentOffset >= 0 && static_cast<std::uint64_t>(r.documentOffset) < r.size) {
        rect(r.documentOffset, r.size, kTextKind, 30, kBar, "document text");
    }
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const PacketInfo& p : r.packets) {
        if (p.type == kPacketEndOfPrefix || p.length <= 0) continue;
        std::int64_t from = p.offset, to = std::int64_t{p.offset} + p.length;
        rect(from, to, PacketKind(p), 30, kBar,
             "packet " + std::to_string(p.block) + "." + std::to_string(p.index) + ": " + p.description);
        spans.push_back({from, to});
    }
    // Sorted by start, so that one pass finds the overlaps by comparing each span with the
    // furthest end so far. For 100-200, 150-250 and 160-180 it marks 150-200, then 160-180.
    std::sort(spans.begin(), spans.end());
    std::int64_t reach = -1;
    for (const auto& [from, to] : spans) {
        if (from < reach) rect(from, std::min(reach, to), kOverlapKind, 30 + kBar + 4, 10, "bytes that two packets claim");
        // The maximum matters when a span lies inside an earlier one: taking its own end would
        // pull the reach back and miss a later overlap with the longer span.
        reach = std::max(reach, to);
    }
    double y = 130;
    // The map yields each kind once, sorted by name, so the legend does not depend on the order of
    // packets in the file.
    for (const auto& [name, colour] : used) {
        svg << "<rect x=\"20\" y=\"" << y - 11 << "\" width=\"14\" height=\"14\" fill=\"" << colour
            << "\" stroke=\"#000\" stroke-width=\"0.5\"/><text x=\"42\" y=\"" << y << "\">" << Escaped(name) << "</text>\n";
        y += 22;
    }
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace wpcheck
