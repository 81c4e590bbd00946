#include "wpcheck/analysis.h"

#include <algorithm>
#include <array>
#include <map>

#include "shared/chain.h"
#include "shared/names.h"
#include "shared/prefix.h"
#include "shared/text.h"
#include "wpcheck/facts.h"
#include "wpcheck/forecast.h"
#include "wpcheck/pronom.h"

namespace wpcheck {
namespace {

// Findings of one code beyond this many are summed up in one more.
constexpr std::size_t kListedPerCode = 20;
// The overlap checks remember at most this many packets and blocks: 16 and
// 8 bytes each. A longer chain is checked as far as that.
constexpr std::size_t kTrackedPackets = std::size_t{1} << 18;
constexpr std::size_t kTrackedBlocks = std::size_t{1} << 18;

// Minor version matters only for major 0. A pair such as 0 and 2, or major 1, names no version and
// gives an empty string.
std::string VersionName(int major, int minor) {
    if (major == 0 && minor == 0) return "WordPerfect 5.0";
    if (major == 0 && minor == 1) return "WordPerfect 5.1 or later 5.x";
    if (major == 2) return "WordPerfect 6 or later";
    return {};
}

// The cast keeps the low 32 bits, so a negative offset is shown as its unsigned pattern: -16 goes
// to HexText as 4294967280.
std::string Hex(std::int64_t value) { return HexText(static_cast<std::uint32_t>(value)); }


// The findings of one file, at most kListedPerCode of a code and a count of
// the rest.
struct FindingList {
    // Kept in the order found, so codes may be interleaved.
    std::vector<Finding> listed;
    // Counts every finding added, also those too many to be listed; Summed takes its totals from
    // here.
    std::map<std::string, std::uint64_t> perCode;

    void Add(const std::string& code, Severity severity, std::string message, std::int64_t at = kNoPlace) {
        // The count is compared before it is raised: the 20th finding of a code sees 19 and is
        // listed, the 21st sees 20 and is only counted.
        if (perCode[code]++ < kListedPerCode) listed.push_back({code, severity, std::move(message), 1, at});
    }

    // The listed findings, each code's sum behind its last listed one.
    std::vector<Finding> Summed() const {
        std::vector<Finding> all;
        std::map<std::string, std::size_t> seen;
        for (const Finding& finding : listed) {
            all.push_back(finding);
            std::uint64_t total = perCode.at(finding.code);
            // Exactly 20 findings need no sum. With 25, the 20th listed one is followed by an
            // entry whose count is 5, under the same code and severity.
            if (++seen[finding.code] == kListedPerCode && total > kListedPerCode) {
                std::uint64_t more = total - kListedPerCode;
                all.push_back({finding.code, finding.severity,
                               std::to_string(more) + " more findings of this code", more, kNoPlace});
            }
        }
        return all;
    }
};

// A packet's data, as far as the overlap checks need it.
struct Span {
    // Offsets are widened to 64 bits, so start plus length cannot overflow. The end is exclusive:
    // it is the first byte behind the data.
    std::int64_t start;
    std::int64_t end;
    std::uint32_t ordinal;  // the packet's place in the walk, from 0: block ordinal / 4 + 1, entry ordinal % 4 + 1
};

std::string PacketName(std::uint32_t ordinal) {
    // Both parts count from 1. Ordinal 5 gives 5 / 4 + 1 = 2 and 5 % 4 + 1 = 2, so "2.2".
    return std::to_string(ordinal / kEntriesPerBlock + 1) + "." + std::to_string(ordinal % kEntriesPerBlock + 1);
}

HeaderFacts ReadHeader(std::uint64_t size, const ByteSource& read) {
    HeaderFacts facts;
    facts.size = size;
    std::array<std::uint8_t, kHeaderSize> bytes;
    static_assert(kHeaderSize == kSignatureBytes);
    std::size_t got = read(0, bytes.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderSize)));
    facts.format = IdentifyFormat(bytes.data(), got);
    if (got < kHeaderSize) return facts;
    PrefixHeader header = DecodeHeader(bytes.data());
    if (!IsWPCorpFile(header)) return facts;
    facts.wpc = true;
    facts.product = header.product;
    facts.fileType = header.fileType;
    facts.productName = std::string(TextView(ProductName(header)));
    facts.fileTypeName = std::string(TextView(FileTypeName(header)));
    facts.majorVersion = header.majorVersion;
    facts.minorVersion = header.minorVersion;
    facts.versionName = VersionName(header.majorVersion, header.minorVersion);
    facts.documentOffset = header.documentOffset;
    facts.encryptionKey = header.encryptionKey;
    facts.encrypted = header.encryptionKey != 0;
    facts.document = IsDocumentFile(header);
    facts.laterPrefix = (facts.document || IsSetupFile(header)) && header.majorVersion >= 2;
    // A prefix behind a key, or of a later shape, is no 5.x chain to walk.
    facts.walked = (facts.document || IsSetupFile(header)) && !facts.encrypted && !facts.laterPrefix;
    return facts;
}

// The file type and version bytes WordPerfect writes: its named file types;
// 5.0 and 5.1 (5.2 writes 5.1's), 6 and later; and the graphics
// metafile's 1.0 and 2.0. The key is set only in a file locked with a
// password, whose prefix and text are then not plain.
constexpr int kGraphicsFileType = 22;

void CheckIdentity(const HeaderFacts& h, FindingList& findings) {
    if (!h.wpc || h.product != 1) return;
    if (h.fileTypeName == "Unknown") {
        findings.Add("unknown-file-type", Severity::Note, "file type " + std::to_string(h.fileType) + " is none that WordPerfect names");
    }
    bool graphics = h.fileType == kGraphicsFileType && (h.majorVersion == 1 || h.majorVersion == 2) && h.minorVersion == 0;
    if (h.versionName.empty() && !graphics) {
        findings.Add("unknown-version", Severity::Note,
                     "version " + std::to_string(h.majorVersion) + "." + std::to_string(h.minorVersion) +
                         " is none that WordPerfect 5.x, 6 or later writes");
    }
    if (h.encrypted) {
        findings.Add("encrypted", Severity::Note,
                     "the file is locked with a password (key " + HexText(h.encryptionKey) +
                         " hex): what follows its header is not read");
    }
}

PacketFacts PacketOf(const ChainWalk& walk, int index, bool document) {
    const PacketIndexEntry& entry = walk.block.entries[static_cast<std::size_t>(index - 1)];
    auto entryAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(walk.offset) + 10u * static_cast<std::uint32_t>(index));
    return {walk.number, index, entryAt, entry.packetType, std::string(TextView(PacketTypeDescription(entry.packetType, document))),
            static_cast<std::uint32_t>(entry.packetLength), entry.packetOffset};
}

// The entries a block shows: up to and with the first empty one.
int EntriesShown(const IndexBlock& block) {
    for (int index = 1; index <= kEntriesPerBlock; ++index) {
        // The empty entry itself counts as shown: if the second is the first empty one, the result
        // is 2.
        if (block.entries[static_cast<std::size_t>(index - 1)].packetType == kPacketEndOfPrefix) return index;
    }
    return kEntriesPerBlock;
}

// A packet whose entry points at data. The length is taken unsigned, as
// the readers take it.
bool PointsAtData(const PacketFacts& packet) { return packet.type != kPacketEndOfPrefix && packet.length > 0; }

bool CarriesData(const PacketFacts& packet) { return PointsAtData(packet) && packet.type != kPacketDeleted; }

// A stretch of the file that an entry reaches: [start, end).
using Stretch = std::pair<std::int64_t, std::int64_t>;

// The first walk: the blocks, and where they lie; the findings of the walk.
void WalkBlocks(ChainWalk& walk, FactSink& sink, const HeaderFacts& header, FindingList& findings,
                std::vector<std::int64_t>& blockStarts, bool& limited) {
    while (true) {
        ChainStep step = NextBlock(walk);
        if (step == ChainStep::CutShort) {
            findings.Add("block-cut-short", Severity::Damage,
                         "index block " + std::to_string(walk.number) + " at offset " + Hex(walk.offset) +
                             " hex is cut short by the end of the file",
                         FilePosition(walk.offset));
        }
        if (step == ChainStep::LoopsBack) {
            findings.Add("chain-loop", Severity::Damage,
                         "the index chain loops back to offset " + Hex(walk.offset) + " hex after block " +
                             std::to_string(walk.number),
                         FilePosition(walk.offset));
        }
        if (step != ChainStep::Block) return;
        const IndexBlockHeader& h = walk.block.header;
        std::array<PacketFacts, kEntriesPerBlock> packets;
        int shown = EntriesShown(walk.block);
        for (int index = 1; index <= shown; ++index) packets[static_cast<std::size_t>(index - 1)] = PacketOf(walk, index, header.document);
        TellBlock(sink, {walk.number, walk.offset, h.blockType, h.indexCount, h.blockSize, h.nextBlockOffset}, packets.data(),
                   static_cast<std::size_t>(shown));
        if (blockStarts.size() < kTrackedBlocks) {
            blockStarts.push_back(walk.offset);
        } else {
            limited = true;
        }
    }
}

// The second walk: every packet, with the checks of each; tells how many
// are deleted.
std::uint64_t WalkPackets(ChainWalk& walk, FactSink& sink, const HeaderFacts& header, FindingList& findings,
                          const std::vector<std::int64_t>& blockStarts, std::vector<Span>& spans,
                          std::vector<Stretch>& reached, bool& limited) {
    std::uint64_t deleted = 0;
    std::uint32_t ordinal = 0;
    while (NextBlock(walk) == ChainStep::Block) {
        int shown = EntriesShown(walk.block);
        for (int index = 1; index <= shown; ++index, ++ordinal) {
            PacketFacts packet = PacketOf(walk, index, header.document);
            TellPacket(sink, packet);
            if (packet.type == kPacketDeleted) ++deleted;
            // Made only for a finding: most packets have none.
            auto where = [&] {
                return "packet " + std::to_string(packet.block) + "." + std::to_string(index) + " (" + packet.description + ")";
            };
            std::int64_t start = packet.offset;
            std::int64_t end = start + std::int64_t{packet.length};
            bool image = header.document && packet.type == kPacketGraphicImageData;
            if (image) {
                std::int64_t actual = std::int64_t{header.documentOffset} - packet.offset;
                if (actual != std::int64_t{packet.length}) {
                    findings.Add("graphics-runs-to-text", Severity::Note,
                                 where() + " gives a length of " + std::to_string(packet.length) + " but its data runs " +
                                     std::to_string(actual) + " bytes to the document text",
                                 packet.offset);
                }
            }
            // What the entry reaches: an image's data runs to the text.
            if (PointsAtData(packet) || image) {
                std::int64_t reach = image ? std::max(end, std::int64_t{header.documentOffset}) : end;
                if (reached.size() < kTrackedPackets) {
                    reached.emplace_back(start, reach);
                } else {
                    limited = true;
                }
            }
            if (!CarriesData(packet)) continue;
            if (start < 0 || static_cast<std::uint64_t>(end) > header.size) {
                findings.Add("packet-cut-short", Severity::Damage,
                             where() + " at offset " + Hex(packet.offset) + " hex runs past the end of the file", start);
            }
            // The first block that ends behind the packet's start: it is run
            // into when it begins before the packet's end.
            auto first = std::upper_bound(blockStarts.begin(), blockStarts.end(), start - std::int64_t{kIndexBlockSize});
            bool intoBlocks = start < std::int64_t{kHeaderSize} || (first != blockStarts.end() && *first < end);
            if (intoBlocks) {
                findings.Add("packet-overlaps-blocks", Severity::Damage, where() + " runs into the header or an index block", start);
            }
            if (spans.size() < kTrackedPackets) {
                spans.push_back({start, end, ordinal});
            } else {
                limited = true;
            }
        }
    }
    return deleted;
}

// Sweeps the spans by start and remembers the one reaching furthest, not merely the previous one.
// With 100-500, 200-250 and 300-400, the last is clear of its neighbour but still reported against
// the first. The caller's vector is left sorted.
void CheckOverlaps(std::vector<Span>& spans, FindingList& findings) {
    // Stable, so of packets with equal starts the later in the walk is reported as running into
    // the earlier.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::int64_t reach = -1;
    const Span* reacher = nullptr;
    for (const Span& span : spans) {
        // The null test matters for negative starts, which can lie below the initial reach of -1
        // before there is a reacher to name. Spans that merely touch do not count.
        if (reacher != nullptr && span.start < reach) {
            findings.Add("packet-overlaps-packet", Severity::Damage,
                         "packet " + PacketName(span.ordinal) + " runs into packet " + PacketName(reacher->ordinal),
                         span.start);
        }
        if (span.end > reach) {
            reach = span.end;
            // The pointer stays valid because the vector is not changed during the loop.
            reacher = &span;
        }
    }
}

// Where a document's text is said to begin, against the prefix's parts: in
// the header, an index block or a packet's data it is damage; at the end of
// the file, there is no text.
void CheckTextPlace(const HeaderFacts& header, const std::vector<std::int64_t>& blockStarts, const std::vector<Span>& spans,
                    FindingList& findings) {
    std::int64_t text = header.documentOffset;
    if (text < 0 || static_cast<std::uint64_t>(text) > header.size) return;  // past the end, found before
    std::string said = "the document text is said to begin at offset " + Hex(text) + " hex, ";
    std::string inside;
    auto block = std::upper_bound(blockStarts.begin(), blockStarts.end(), text);
    if (text < std::int64_t{kHeaderSize}) {
        inside = "inside the header";
    } else if (block != blockStarts.begin() && text < *std::prev(block) + std::int64_t{kIndexBlockSize}) {
        inside = "inside the index block at " + Hex(*std::prev(block)) + " hex";
    } else {
        for (const Span& span : spans) {
            if (span.start >= text) break;  // sorted by their starts
            if (text < span.end) {
                inside = "inside the data of packet " + PacketName(span.ordinal);
                break;
            }
        }
    }
    if (!inside.empty()) {
        findings.Add("document-offset-in-prefix", Severity::Damage, said + inside, text);
    } else if (static_cast<std::uint64_t>(text) == header.size) {
        findings.Add("no-document-text", Severity::Note, said + "the end of the file: there is none", text);
    }
}

// The bytes before the text (or the setup prefix's end) that neither the
// header nor an index block nor any entry reaches: a block lost from the
// chain leaves its packets so.
void CheckUnreached(const HeaderFacts& header, const std::vector<std::int64_t>& blockStarts, std::vector<Stretch>& reached,
                    FindingList& findings) {
    std::int64_t end = header.documentOffset;
    if (end < 0 || static_cast<std::uint64_t>(end) > header.size) return;
    reached.emplace_back(0, std::int64_t{kHeaderSize});
    for (std::int64_t block : blockStarts) reached.emplace_back(block, block + std::int64_t{kIndexBlockSize});
    std::sort(reached.begin(), reached.end());
    std::int64_t at = 0;
    std::int64_t bytes = 0;
    std::uint64_t stretches = 0;
    Stretch first{0, 0};
    auto gap = [&](std::int64_t from, std::int64_t to) {
        if (stretches++ == 0) first = {from, to};
        bytes += to - from;
    };
    for (const auto& [from, to] : reached) {
        if (from >= end) break;
        if (from > at) gap(at, from);
        at = std::max(at, to);
    }
    if (at < end) gap(at, end);
    if (stretches == 0) return;
    std::string before = header.document ? " before the document text" : " of the prefix";
    findings.Add("unreached-bytes", Severity::Note,
                 std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes") + before + " no entry reaches, in " +
                     std::to_string(stretches) + (stretches == 1 ? " stretch" : " stretches") + ": the first from " +
                     Hex(first.first) + " to " + Hex(first.second) + " hex",
                 first.first);
}

}  // namespace

void AnalyseFile(std::uint64_t size, const ByteSource& read, FactSink& sink) {
    HeaderFacts header = ReadHeader(size, read);
    TellHeader(sink, header);
    FindingList findings;
    CheckIdentity(header, findings);
    if (!header.walked) {
        TellFindings(sink, findings.Summed());
        TellRepair(sink, nullptr, read, size);
        return;
    }
    if (header.document && (header.documentOffset < 0 || static_cast<std::uint64_t>(header.documentOffset) > size)) {
        findings.Add("document-offset-past-end", Severity::Damage,
                     "the document text is said to begin at offset " + Hex(header.documentOffset) +
                         " hex, behind the end of the file",
                     header.documentOffset);
    }
    ChainWalk walk = StartChain([&](std::int32_t at, std::uint8_t* bytes) {
        return read(static_cast<std::uint64_t>(FilePosition(at)), bytes, kIndexBlockSize) == kIndexBlockSize;
    });
    std::vector<std::int64_t> blockStarts;
    std::vector<Span> spans;
    std::vector<Stretch> reached;
    bool limited = false;
    WalkBlocks(walk, sink, header, findings, blockStarts, limited);
    std::sort(blockStarts.begin(), blockStarts.end());
    RewindChain(walk);
    std::uint64_t deleted = WalkPackets(walk, sink, header, findings, blockStarts, spans, reached, limited);
    CheckOverlaps(spans, findings);
    if (header.document) CheckTextPlace(header, blockStarts, spans, findings);
    // With some entries left uncounted, a gap found could be one of theirs.
    if (!limited) CheckUnreached(header, blockStarts, reached, findings);
    if (deleted > 0) {
        findings.Add("deleted-packets", Severity::Note,
                     deleted == 1 ? std::string("1 deleted packet entry is present")
                                  : std::to_string(deleted) + " deleted packet entries are present");
    }
    if (limited) {
        findings.Add("checks-limited", Severity::Note,
                     "the overlap checks looked at the first " + std::to_string(kTrackedPackets) + " packets and " +
                         std::to_string(kTrackedBlocks) + " blocks only");
    }
    RepairOutcome repair = ForecastRepair(size, read);
    if (repair.textLost) {
        findings.Add("repair-stops", Severity::Damage,
                     "a repair would stop and leave no file: the document text would be lost or begin inside the prefix");
    } else if (repair.fails) {
        findings.Add("repair-stops", Severity::Damage, "a repair would stop part-way, at a block or packet behind the end of the file");
    }
    if (repair.packetsDropped > 0) {
        findings.Add("repair-drops-packets", Severity::Note,
                     "a repair would drop " + std::to_string(repair.packetsDropped) +
                         (repair.packetsDropped == 1 ? " packet entry" : " packet entries"));
    }
    TellFindings(sink, findings.Summed());
    TellRepair(sink, &repair, read, size);
}

}  // namespace wpcheck
