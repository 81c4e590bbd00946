/*
 * Builds one record per path by appending to the writer's sink, in the form the run asked for. For
 * a file that was read, WriteHeader comes first, then the blocks, then the packets, then
 * WriteFindings, and WriteRepair ends the record; the other writers put out a whole record in one
 * call. The JSON form is one object spread over those calls, so a list opened in one is closed in
 * a later one, and writer.blocks and writer.packetsOpen tell where it stands. CSV and DROID rows
 * need facts from several calls, so these are kept in the writer until WriteRepair.
 */
#include "wpcheck/forms.h"

#include <algorithm>

#include "shared/prefix.h"
#include "shared/text.h"
#include "wpcheck/carve.h"
#include "wpcheck/csv.h"
#include "wpcheck/droid.h"
#include "wpcheck/repair_into.h"

namespace wpcheck {
namespace {

// A record held back for its turn goes on once it is this long.
constexpr std::size_t kRecordPiece = 256 * 1024;

// Hands on the text gathered so far once it reaches 256 KiB, so that a long record is not held
// whole. A sink with no callback keeps gathering. Nothing here empties the text: the callback has
// to, or the next call would send the same bytes again.
void Spill(Sink& sink) {
    if (sink.spill && sink.text.size() >= kRecordPiece) {
        // Taken before the callback runs, since that may clear the text. The size test above
        // guarantees a last byte to look at.
        sink.lineOpen = sink.text.back() != '\n';
        sink.spill(sink);
        sink.spilled = true;
    }
}

// An unsigned 32-bit value fits none of these three exactly and would be ambiguous, so callers
// widen first. They do it with braces, which refuse a narrowing.
std::string Number(std::int64_t value) { return std::to_string(value); }
std::string Number(std::uint64_t value) { return std::to_string(value); }
std::string Number(int value) { return std::to_string(value); }

// ---- JSON ----

// A JSON string: bytes that are not UTF-8 become U+FFFD, each on its own.
void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    // Utf8Sequence needs somewhere to put the code point; only the length it returns is used here.
    std::uint32_t point = 0;
    // The loop has no step of its own: the run, the bad byte and the escaped or copied sequence
    // each move i on.
    for (std::size_t i = 0; i < text.size();) {
        // A run of printable ASCII, as most names are, goes as it stands.
        std::size_t run = i;
        while (run < text.size()) {
            auto c = static_cast<unsigned char>(text[run]);
            // Stops at whatever needs a decision: a control byte, a quote, a backslash, or a byte
            // of 0x80 and above, which has to be checked as UTF-8.
            if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
            ++run;
        }
        out.append(text.substr(i, run - i));
        i = run;
        // The run may have reached the end, and then there is no byte left to classify.
        if (i == text.size()) break;
        std::size_t length = Utf8Sequence(text.substr(i), point);
        if (length == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is passed over, so decoding starts again at the next: two bad bytes in
            // a row give two U+FFFD, and a good sequence after them is kept.
            ++i;
            continue;
        }
        auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += "0123456789abcdef"[c >> 4];
                    out += "0123456789abcdef"[c & 0xF];
                } else {
                    // A valid sequence of several bytes is copied whole, since JSON text may hold
                    // UTF-8 unescaped.
                    out.append(text.substr(i, length));
                }
        }
        i += length;
    }
    out += '"';
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

// Packs three bytes into 24 bits and cuts them into four groups of six, with = for the places a
// short last group leaves. "Ma" is 0x4D 0x61, so the group is 0x4D6100, which splits into 19, 22
// and 4 and gives "TWE=". Empty input gives empty text.
std::string Base64(std::string_view bytes) {
    constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    return out;
}

std::string JsonBool(bool value) { return value ? "true" : "false"; }

// Only a null pointer becomes null; an empty string stays a string, "".
std::string JsonTextOrNull(const char* text) { return text == nullptr ? std::string("null") : JsonString(text); }

std::string ReaderJson(const std::optional<ReaderVerdict>& verdict) {
    if (!verdict) return "null";
    return "{\"opens\":" + JsonBool(verdict->opens) + ",\"characters\":" + Number(verdict->characters) + "}";
}

// Each kind has keys of its own, so a reader of the record has to look at "change" first. A new
// kind needs a case here.
std::string ChangeJson(const SalvageChange& change) {
    switch (change.kind) {
        case ChangeKind::ChainEnded:
            return "{\"change\":\"chain-ended\",\"block\":" + Number(change.block) + ",\"why\":" + JsonString(change.why) + "}";
        case ChangeKind::PacketDropped:
            return "{\"change\":\"packet-dropped\",\"block\":" + Number(change.block) + ",\"index\":" + Number(change.index) +
                   ",\"type\":" + Number(int{change.type}) + ",\"why\":" + JsonString(change.why) + "}";
        case ChangeKind::DocumentOffsetMoved:
            return "{\"change\":\"document-offset-moved\",\"from\":" + Number(change.from) + ",\"to\":" + Number(change.to) +
                   ",\"why\":" + JsonString(change.why) + "}";
    }
    // Reached only by a value with no case above; null keeps the list around it valid JSON.
    return "null";
}

std::string SalvageJson(const SalvageOutcome& s) {
    // An empty copy path means that no copy was written. Exactly one of "copy" and "refused" is
    // then null, and "from" is null along with "copy".
    bool written = !s.copy.empty();
    std::string out = "{\"copy\":" + (written ? JsonString(s.copy) : std::string("null")) + ",\"from\":" +
                      (!written ? std::string("null") : s.from == CopyFrom::Keldor ? "\"keldor\"" : "\"salvage\"") +
                      ",\"refused\":" + (written ? std::string("null") : JsonString(s.refused)) + ",\"changes\":[";
    for (std::size_t i = 0; i < s.changes.size(); ++i) {
        if (i > 0) out += ',';
        out += ChangeJson(s.changes[i]);
    }
    out += "],\"sha256\":";
    // The two hashes go out together or not at all: a copy must have been written and its input's
    // hash be known.
    out += written && !s.inputSha256.empty()
               ? "{\"input\":" + JsonString(s.inputSha256) + ",\"copy\":" + JsonString(s.copySha256) + "}"
               : std::string("null");
    // The Z is added here to mark the time as UTC.
    out += ",\"reader\":" + ReaderJson(s.copyReader) + ",\"tool\":" + JsonString(s.tool) + ",\"time\":" +
           JsonString(IsoTime(s.time) + "Z") + "}";
    return out;
}

// "path", "pathBytes" where the path is not UTF-8, and "attributes" where
// the host gives any; where a member lies, and what a container holds.
std::string JsonPath(const RecordWriter& writer) {
    const RecordSubject& subject = *writer.subject;
    const std::string& path = subject.path;
    // The object is left open on return: callers add the remaining keys, each with its own leading
    // comma, and the closing brace.
    std::string out = "{\"path\":" + JsonString(path);
    // Bad bytes in "path" have become U+FFFD and cannot be recovered from it, so the exact bytes
    // go beside it in Base64.
    if (!IsValidUtf8(path)) out += ",\"pathBytes\":\"" + Base64(path) + "\"";
    if (!subject.attributes.empty()) {
        out += ",\"attributes\":[";
        std::string_view rest = subject.attributes;
        for (bool first = true; !rest.empty(); first = false) {
            // Without a comma find gives npos, which is cut to the length so that the last item is
            // the whole rest. For "a,b" the first pass takes "a" and drops two bytes, the second
            // takes "b" and empties the rest. A comma at the very end adds no empty item.
            std::size_t comma = std::min(rest.find(','), rest.size());
            if (!first) out += ',';
            out += JsonString(std::string(rest.substr(0, comma)));
            rest.remove_prefix(std::min(comma + 1, rest.size()));
        }
        out += "]";
    }
    // A null pointer leaves the key out, while an empty shard text is still written.
    if (subject.shard != nullptr) out += ",\"shard\":" + JsonString(*subject.shard);
    if (const MemberPlace* place = subject.place) {
        out += ",\"containers\":[";
        for (std::size_t i = 0; i < place->containers.size(); ++i) {
            if (i > 0) out += ',';
            AppendJsonString(out, place->containers[i]);
        }
        out += "]";
        const Member& member = *place->member;
        if (InDiskImage(*place)) {
            out += ",\"shortName\":" + JsonString(member.shortName) + ",\"deleted\":" + JsonBool(member.deleted) +
                   ",\"address\":" + Number(member.address) + ",\"sectors\":[";
            for (std::size_t i = 0; i < member.sectors.size(); ++i) {
                // Each run is a pair of first sector and count, not first and last: four sectors
                // from 33 on are [33,4].
                out += (i > 0 ? ",[" : "[") + Number(member.sectors[i].first) + "," + Number(member.sectors[i].second) + "]";
            }
            out += "]";
        }
        if (!member.targetUri.empty()) out += ",\"targetUri\":" + JsonString(member.targetUri);
        if (member.carved) {
            // A carved member must come with at least one run, since its first is read here
            // without asking.
            out += ",\"carved\":true,\"carvedAt\":" + Number(member.carvedAt) + ",\"carvedEnd\":" + JsonString(member.carvedEnd) +
                   ",\"sectors\":[[" + Number(member.sectors.front().first) + "," + Number(member.sectors.front().second) + "]]";
        }
    }
    if (const ContainerFacts* container = writer.container) {
        out += ",\"container\":{\"format\":" + JsonString(container->format) + ",\"members\":" + Number(container->members) +
               ",\"error\":" + (container->error.empty() ? std::string("null") : JsonString(container->error)) + "}";
    }
    return out;
}

// The text form's first lines: the path, its attributes where it has any,
// and where a member lies or what a container holds.
std::string TextPath(const RecordWriter& writer) {
    const RecordSubject& subject = *writer.subject;
    std::string out = QuotedForTerminal(subject.path) + "\n";
    if (!subject.attributes.empty()) out += "  attributes: " + subject.attributes + "\n";
    if (subject.shard != nullptr) out += "  shard " + QuotedForTerminal(*subject.shard) + "\n";
    if (const MemberPlace* place = subject.place) {
        out += "  in ";
        // Walks the list from its end, so that the last container is named first: a list of a.zip,
        // b.tar reads "in b.tar in a.zip". The test comes before the decrement, which lets an
        // unsigned index stop at 0.
        for (std::size_t i = place->containers.size(); i-- > 0;) {
            out += place->containers[i];
            if (i > 0) out += " in ";
        }
        out += "\n";
        const Member& member = *place->member;
        if (InDiskImage(*place)) {
            out += "  8.3 name " + QuotedForTerminal(member.shortName) + (member.deleted ? ", deleted" : "") + ", entry " +
                   Number(member.address);
            if (!member.sectors.empty()) {
                const auto& [first, count] = member.sectors.front();
                // The text form gives first and last sector, unlike the JSON pair: first 33 and
                // count 4 print as 33-36, and a single sector as 33 alone.
                out += ", sectors " + Number(first) + (count > 1 ? "-" + Number(first + count - 1) : "");
                // Only the first run is spelled out and the others are counted, which keeps a
                // scattered file to one line. Three runs end in "and 2 more runs".
                std::uint64_t more = member.sectors.size() - 1;
                if (more > 0) out += " and " + Number(more) + (more == 1 ? " more run" : " more runs");
            }
            out += "\n";
        }
        if (!member.targetUri.empty()) out += "  served from " + QuotedForTerminal(member.targetUri) + "\n";
        if (member.carved) {
            out += "  carved from offset " + HexText(static_cast<std::uint32_t>(member.carvedAt)) + " hex (sector " +
                   Number(member.carvedAt / kCarveSector) + "), ended by " + CarvedEndWords(member.carvedEnd) + "\n";
        }
    }
    // Set for a path that is itself a container; where a member lies is told by subject.place
    // above.
    if (const ContainerFacts* container = writer.container) {
        out += "  " + container->format + " holding " + Number(container->members) +
               (container->members == 1 ? " member\n" : " members\n");
    }
    return out;
}

std::string JsonCoded(int code, const std::string& name) {
    return "{\"code\":" + Number(code) + ",\"name\":" + JsonString(name) + "}";
}

const char* SeverityName(Severity severity) { return severity == Severity::Damage ? "damage" : "note"; }

// A record of a path that was not checked: its error, or why it was skipped.
std::string JsonUnchecked(const RecordWriter& writer, const std::string& error, const std::string& skipped) {
    // Callers pass an empty string for whichever of the two does not apply, and it becomes null.
    auto textOrNull = [](const std::string& text) { return text.empty() ? std::string("null") : JsonString(text); };
    // Gives the keys WriteHeader would, in the same order, so that a consumer finds them in a
    // failed record too. Unknown values are null and lists are empty. A key added there belongs
    // here as well.
    return JsonPath(writer) + ",\"readable\":false,\"error\":" + textOrNull(error) + ",\"skipped\":" + textOrNull(skipped) +
           ",\"size\":null,\"wpc\":null,\"puid\":null,\"mime\":null,\"product\":null,\"fileType\":null,\"version\":null,"
           "\"encrypted\":null,\"documentOffset\":null,\"blocks\":[],\"packets\":[],\"findings\":[],\"damage\":null,\"repair\":null" +
           std::string(writer.hashNames != nullptr ? ",\"hashes\":null}\n" : "}\n");
}

// ---- Text ----

std::string TextPacketLine(const PacketFacts& p) {
    return "    " + Number(p.index) + ": type " + HexText(p.type) + " hex, " + p.description + ", " + Number(std::uint64_t{p.length}) +
           (p.length == 1 ? " byte at " : " bytes at ") + HexText(static_cast<std::uint32_t>(p.offset)) + " hex\n";
}

}  // namespace

void WriteUnreadable(RecordWriter& writer, const std::string& error) {
    std::string& out = writer.sink->text;
    writer.readable = false;
    // Kept apart from the record: main.cpp sends it to standard error when the record is done, so
    // the failure shows even when the output goes to a file.
    writer.sink->problem = "wpcheck: " + QuotedForTerminal(writer.subject->path) + ": " + error + "\n";
    writer.sink->summary.error = true;
    switch (writer.format) {
        case Format::JsonLines: out += JsonUnchecked(writer, error, {}); break;
        // With no header and no repair to show, the row is built from the path and the error
        // alone.
        case Format::Csv: out += CsvRow(writer, {nullptr, nullptr, error, {}}); break;
        case Format::Droid: out += DroidRowTail(writer, {nullptr, error, false}); break;
        case Format::Text:
            // An error that says what could not be done already says it.
            out += TextPath(writer) + (error.starts_with("could not be ") ? "  " : "  cannot be read: ") + error + "\n";
            break;
    }
}

void WriteFolder(RecordWriter& writer) {
    // The last value marks the row as a folder's. The summary is left untouched.
    if (writer.format == Format::Droid) writer.sink->text += DroidRowTail(writer, {nullptr, {}, true});
}

void WriteSkipped(RecordWriter& writer, const std::string& reason) {
    std::string& out = writer.sink->text;
    writer.readable = false;
    // No problem is set, unlike in WriteUnreadable, so a skipped path puts nothing on standard
    // error and does not by itself change the exit code.
    writer.sink->summary.skipped = true;
    switch (writer.format) {
        case Format::JsonLines: out += JsonUnchecked(writer, {}, reason); break;
        case Format::Csv: out += CsvRow(writer, {nullptr, nullptr, {}, reason}); break;
        // A host entry skipped is a folder left unwalked; a member skipped, a file.
        case Format::Droid: out += DroidRowTail(writer, {nullptr, {}, writer.subject->place == nullptr}); break;
        case Format::Text: out += TextPath(writer) + "  skipped: " + reason + "\n"; break;
    }
}

void WriteHeader(RecordWriter& writer, const HeaderFacts& h) {
    // Kept because WriteRepair needs the prefix size from before the repair, and the CSV and DROID
    // rows are built from the header only at the end.
    writer.header = h;
    RecordSummary& summary = writer.sink->summary;
    summary.puid = h.format != nullptr ? h.format->puid : "";
    // The summary groups files by this text, so files that are not WPC share one wording whatever
    // their PRONOM format.
    summary.kind = h.wpc ? h.productName + " " + h.fileTypeName : "not a WPC file";
    std::string& out = writer.sink->text;
    switch (writer.format) {
        case Format::JsonLines:
            // A format is optional even for a readable file; without one, "puid" and "mime" are
            // null.
            out += JsonPath(writer) + ",\"readable\":true,\"error\":null,\"skipped\":null,\"size\":" + Number(h.size) +
                   ",\"wpc\":" + JsonBool(h.wpc) + ",\"puid\":" + JsonTextOrNull(h.format ? h.format->puid : nullptr) +
                   ",\"mime\":" + JsonTextOrNull(h.format ? h.format->mime : nullptr);
            if (!h.wpc) {
                // The same keys as in the branch below, as nulls, so that the record's shape does
                // not depend on the file.
                out += ",\"product\":null,\"fileType\":null,\"version\":null,\"encrypted\":null,\"documentOffset\":null";
            } else {
                out += ",\"product\":" + JsonCoded(h.product, h.productName) + ",\"fileType\":" +
                       JsonCoded(h.fileType, h.fileTypeName) + ",\"version\":{\"major\":" + Number(h.majorVersion) +
                       ",\"minor\":" + Number(h.minorVersion) + ",\"name\":" +
                       (h.versionName.empty() ? std::string("null") : JsonString(h.versionName)) +
                       "},\"encrypted\":" + JsonBool(h.encrypted) + ",\"documentOffset\":" + Number(std::int64_t{h.documentOffset});
            }
            // Left open for WriteBlock. The first WritePacket closes it, or WriteFindings where
            // there were no packets.
            out += ",\"blocks\":[";
            break;
        // A row needs the findings and the repair too, so nothing can be written yet.
        case Format::Csv:
        case Format::Droid: break;
        case Format::Text:
            out += TextPath(writer);
            // Identification stands apart from the prefix check, so a file that is not WPC can
            // still get this line.
            if (h.format != nullptr) {
                out += "  PRONOM " + std::string(h.format->puid) + ": " + h.format->name + " " + h.format->version;
                if (h.format->mime != nullptr) out += ", " + std::string(h.format->mime);
                out += "\n";
            }
            if (!h.wpc) {
                out += "  " + Number(h.size) + " bytes, not a WPC file\n";
                break;
            }
            out += "  " + Number(h.size) + " bytes, " + h.productName + " " + h.fileTypeName + ", version " +
                   Number(h.majorVersion) + "." + Number(h.minorVersion);
            if (!h.versionName.empty()) out += " (" + h.versionName + ")";
            // Only a document has text behind its prefix.
            out += h.document ? "\n  document text at offset " : "\n  prefix ends at offset ";
            out += HexText(static_cast<std::uint32_t>(h.documentOffset)) + " hex\n";
            break;
    }
}

// The packets passed here are printed only in the text form, under their block. In JSON they form
// a list of their own and come through WritePacket, so neither form shows a packet twice.
void WriteBlock(RecordWriter& writer, const BlockFacts& b, const PacketFacts* packets, std::size_t count) {
    std::string& out = writer.sink->text;
    switch (writer.format) {
        case Format::JsonLines:
            // blocks still counts only the earlier ones here, so the first block gets no comma.
            if (writer.blocks > 0) out += ',';
            out += "{\"number\":" + Number(b.number) + ",\"offset\":" + Number(std::int64_t{b.offset}) + ",\"blockType\":" +
                   Number(int{b.blockType}) + ",\"indexCount\":" + Number(int{b.indexCount}) + ",\"blockSize\":" +
                   Number(int{b.blockSize}) + ",\"nextBlockOffset\":" + Number(std::int64_t{b.nextBlockOffset}) + "}";
            break;
        case Format::Csv:
        case Format::Droid: break;
        case Format::Text:
            out += "  block " + Number(b.number) + " at " + HexText(static_cast<std::uint32_t>(b.offset)) + " hex\n";
            for (std::size_t i = 0; i < count; ++i) out += TextPacketLine(packets[i]);
            break;
    }
    // Counted in every form, since the writer's counts are not only there for the JSON commas.
    ++writer.blocks;
    writer.packets += count;
    Spill(*writer.sink);
}

void WritePacket(RecordWriter& writer, const PacketFacts& p) {
    // The text form has already listed this packet in WriteBlock, and the row forms have no place
    // for single packets.
    if (writer.format != Format::JsonLines) return;
    std::string& out = writer.sink->text;
    // The first packet closes the list of blocks and opens its own. All blocks must therefore be
    // written before any packet, or a later one would land among the packets.
    out += writer.packetsOpen ? "," : "],\"packets\":[";
    writer.packetsOpen = true;
    out += "{\"block\":" + Number(p.block) + ",\"index\":" + Number(p.index) + ",\"entryAt\":" +
           Number(std::int64_t{p.entryAt}) + ",\"type\":" + Number(int{p.type}) + ",\"description\":" +
           JsonString(p.description) + ",\"length\":" + Number(std::uint64_t{p.length}) + ",\"offset\":" +
           Number(std::int64_t{p.offset}) + "}";
    Spill(*writer.sink);
}

// Has to be called even when nothing was found, because the JSON form closes its open list here.
void WriteFindings(RecordWriter& writer, const std::vector<Finding>& findings) {
    std::string& out = writer.sink->text;
    // Damage is only ever raised, never cleared: one finding of that severity marks the record,
    // however many notes surround it.
    for (const Finding& f : findings) writer.damage = writer.damage || f.severity == Severity::Damage;
    writer.sink->damage = writer.damage;
    writer.sink->findings = writer.sink->findings || !findings.empty();
    for (const Finding& f : findings) {
        std::string named = f.code + " (" + SeverityName(f.severity) + ")";
        std::vector<std::string>& met = writer.sink->summary.findings;
        // The summary takes each code and severity once per record, so five findings of one code
        // count as one file that has it.
        if (std::find(met.begin(), met.end(), named) == met.end()) met.push_back(named);
    }
    switch (writer.format) {
        case Format::JsonLines: {
            // With no packet written it is still the list of blocks that is open, so that is
            // closed and an empty "packets" put in to keep the key.
            out += writer.packetsOpen ? "],\"findings\":[" : "],\"packets\":[],\"findings\":[";
            bool first = true;
            for (const Finding& f : findings) {
                if (!first) out += ',';
                first = false;
                out += "{\"code\":" + JsonString(f.code) + ",\"severity\":\"" + SeverityName(f.severity) +
                       "\",\"message\":" + JsonString(f.message);
                // Left out for a single occurrence; a reader should take a missing count as 1.
                if (f.count > 1) out += ",\"count\":" + Number(f.count);
                out += "}";
            }
            out += "],\"damage\":" + JsonBool(writer.damage);
            break;
        }
        case Format::Droid:
        case Format::Csv:
            // Only gathered here, for the one column of the row written later. Repeats are kept:
            // A, B and A become A;B;A.
            for (const Finding& f : findings) {
                if (!writer.codes.empty()) writer.codes += ';';
                writer.codes += f.code;
            }
            break;
        case Format::Text:
            for (const Finding& f : findings) out += "  " + f.code + " (" + SeverityName(f.severity) + "): " + f.message + "\n";
            break;
    }
    Spill(*writer.sink);
}

void WriteRepair(RecordWriter& writer, const RepairOutcome* repair) {
    std::string& out = writer.sink->text;
    // The header kept by WriteHeader, which must have run for this record.
    const HeaderFacts& h = writer.header;
    switch (writer.format) {
        case Format::JsonLines:
            if (repair == nullptr) {
                out += ",\"repair\":null";
            } else {
                // A repair that fails leaves no file to measure, so "prefixAfter" and
                // "prefixChange" are null, while the size before is still given.
                out += ",\"repair\":{\"changes\":" + JsonBool(repair->changes) + ",\"fails\":" + JsonBool(repair->fails) +
                       ",\"prefixBefore\":" + Number(std::int64_t{h.documentOffset}) + ",\"prefixAfter\":" +
                       (repair->fails ? std::string("null") : Number(std::int64_t{repair->prefixAfter})) + ",\"prefixChange\":" +
                       (repair->fails ? std::string("null") : Number(PrefixChange(h, *repair))) + ",\"packetsDropped\":" +
                       Number(repair->packetsDropped) + "}";
            }
            if (writer.hashNames != nullptr) {
                out += ",\"hashes\":{";
                for (std::size_t i = 0; i < writer.hashNames->size(); ++i) {
                    if (i > 0) out += ',';
                    // Names and digests are parallel lists: the digest at i belongs to the name at
                    // i, so there must be as many digests as names.
                    out += JsonString((*writer.hashNames)[i]) + ":" + JsonString(writer.digests[i]);
                }
                out += "}";
            }
            // Asking for the reader is what puts the key in; its value is null where this file got
            // no verdict.
            if (writer.sink->readerAsked) out += ",\"reader\":" + ReaderJson(writer.reader);
            if (writer.sink->salvageAsked) {
                // As with the reader, a run that asked gets the key in this record even where no
                // salvage was tried.
                out += ",\"salvage\":" + (writer.salvage != nullptr ? SalvageJson(*writer.salvage) : std::string("null"));
            }
            out += "}\n";
            break;
        case Format::Droid: out += DroidRowTail(writer, {&h, {}, false}); break;
        case Format::Csv: out += CsvRow(writer, {&h, repair, {}, {}}); break;
        case Format::Text:
            // Runs over the digests rather than the names, because hashNames may be null when no
            // hash was asked for; the list is then empty and the pointer is not touched.
            for (std::size_t i = 0; i < writer.digests.size(); ++i) {
                out += "  " + (*writer.hashNames)[i] + " " + writer.digests[i] + "\n";
            }
            // The order of the tests matters: lost text is a stop with a message of its own, so it
            // is asked before the general failure, and whether anything changes matters only once
            // neither holds.
            if (repair == nullptr) {
                // No line of KELDOR's for a file it does not take.
            } else if (repair->textLost) {
                out += "  keldor: would stop (\"Problem with input file\") and leave no file\n";
            } else if (repair->fails) {
                out += "  keldor: would stop part-way (run-time error 100) and leave no file\n";
            } else if (!repair->changes) {
                out += "  keldor: would leave the file as it is\n";
            } else {
                std::int64_t change = PrefixChange(h, *repair);
                // A number brings its own minus but no plus, so the plus is added by hand: 12
                // prints as +12, -12 as -12 and 0 bare.
                out += "  keldor: would change the file; its prefix goes from " + Number(std::int64_t{h.documentOffset}) +
                       " to " + Number(std::int64_t{repair->prefixAfter}) + " bytes (" + (change > 0 ? "+" : "") +
                       Number(change) + ")\n";
            }
            if (writer.sink->readerAsked) out += "  reader: " + DescribeVerdict(writer.reader) + "\n";
            // The text form says nothing where no salvage was tried, while JSON writes null.
            if (writer.salvage != nullptr) out += "  salvage: " + DescribeSalvage(*writer.salvage) + "\n";
            break;
    }
}

std::string FormatHead(Format format, const std::vector<std::string>& hashNames, bool shardColumn, bool readerColumn,
                       bool salvageColumn) {
    // DROID's heading has no place for the shard, reader or salvage columns, so those flags are
    // dropped here. Text and JSON lines need no heading.
    if (format == Format::Droid) return DroidHead(hashNames);
    if (format == Format::Csv) return CsvHead(hashNames, shardColumn, readerColumn, salvageColumn);
    return {};
}

}  // namespace wpcheck
