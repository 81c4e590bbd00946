#include "wpcheck/analysis.h"

#include <algorithm>
#include <array>

#include "shared/chain.h"
#include "shared/names.h"
#include "shared/prefix.h"
#include "shared/rebuild.h"
#include "shared/text.h"

namespace wpcheck {
namespace {

// Offsets in the prefix are 32-bit, and the programs position at them as
// unsigned numbers.
std::uint64_t PositionOf(std::int32_t offset) { return static_cast<std::uint32_t>(offset); }

bool ReadExactly(const ByteSource& read, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    return read(offset, into, count) == count;
}

// The forecast's own reading of a block, apart from the walk's.
bool ReadBlockAt(const ByteSource& read, std::int32_t offset, IndexBlock& block) {
    std::array<std::uint8_t, kIndexBlockSize> bytes;
    if (!ReadExactly(read, PositionOf(offset), bytes.data(), bytes.size())) return false;
    block = DecodeIndexBlock(bytes.data());
    return true;
}

std::string VersionName(int major, int minor) {
    if (major == 0 && minor == 0) return "WordPerfect 5.0";
    if (major == 0 && minor == 1) return "WordPerfect 5.1 or later 5.x";
    if (major == 2) return "WordPerfect 6 or later";
    return {};
}

void Add(FileReport& report, std::string code, std::string message) {
    report.findings.push_back({std::move(code), std::move(message)});
}

// The chain as TAMBRIL walks it: every block read whole, every entry up to
// the first empty one.
void WalkChain(const ByteSource& read, FileReport& report, bool document) {
    ChainWalk walk = StartChain([&](std::int32_t at, std::uint8_t* bytes) {
        return ReadExactly(read, PositionOf(at), bytes, kIndexBlockSize);
    });
    while (true) {
        ChainStep step = NextBlock(walk);
        std::string offset = HexText(static_cast<std::uint32_t>(walk.offset));
        if (step == ChainStep::CutShort) {
            Add(report, "block-cut-short",
                "index block " + std::to_string(walk.number) + " at offset " + offset + " hex is cut short by the end of the file");
        }
        if (step == ChainStep::LoopsBack) {
            Add(report, "chain-loop",
                "the index chain loops back to offset " + offset + " hex after block " + std::to_string(walk.number));
        }
        if (step != ChainStep::Block) return;
        const IndexBlock& block = walk.block;
        int number = static_cast<int>(walk.number);
        report.blocks.push_back({number, walk.offset, block.header.blockType, block.header.indexCount,
                                 block.header.blockSize, block.header.nextBlockOffset});
        for (int index = 1; index <= kEntriesPerBlock; ++index) {
            const PacketIndexEntry& entry = block.entries[static_cast<std::size_t>(index - 1)];
            std::int64_t entryAt = static_cast<std::int32_t>(static_cast<std::uint32_t>(walk.offset) + 10u * static_cast<std::uint32_t>(index));
            report.packets.push_back({number, index, entryAt, entry.packetType,
                                      std::string(TextView(PacketTypeDescription(entry.packetType, document))),
                                      entry.packetLength, entry.packetOffset});
            if (entry.packetType == kPacketEndOfPrefix) break;
        }
    }
}

bool CarriesData(const PacketInfo& packet) {
    return packet.type != kPacketEndOfPrefix && packet.type != kPacketDeleted && packet.length > 0;
}

void CheckPackets(FileReport& report, bool document) {
    struct Span {
        std::int64_t start, end;
        const PacketInfo* packet;
    };
    std::vector<Span> spans;
    // Sorted, so that a packet finds the blocks it may run into without
    // looking at all of them: a chain may have many thousands.
    std::vector<std::int64_t> blockStarts;
    for (const BlockInfo& block : report.blocks) blockStarts.push_back(block.offset);
    std::sort(blockStarts.begin(), blockStarts.end());
    int deleted = 0;
    for (const PacketInfo& packet : report.packets) {
        if (packet.type == kPacketDeleted) ++deleted;
        std::string where = "packet " + std::to_string(packet.block) + "." + std::to_string(packet.index) + " (" +
                            packet.description + ")";
        if (document && packet.type == kPacketGraphicImageData) {
            std::int64_t actual = std::int64_t{report.documentOffset} - packet.offset;
            if (actual != packet.length) {
                Add(report, "graphics-runs-to-text",
                    where + " gives a length of " + std::to_string(packet.length) + " but its data runs " +
                        std::to_string(actual) + " bytes to the document text");
            }
        }
        if (!CarriesData(packet)) continue;
        std::int64_t start = packet.offset;
        std::int64_t end = start + packet.length;
        if (start < 0 || static_cast<std::uint64_t>(end) > report.size) {
            Add(report, "packet-cut-short", where + " at offset " + HexText(static_cast<std::uint32_t>(packet.offset)) + " hex runs past the end of the file");
        }
        // The first block that ends behind the packet's start: it is run into
        // when it begins before the packet's end.
        auto first = std::upper_bound(blockStarts.begin(), blockStarts.end(), start - std::int64_t{kIndexBlockSize});
        bool intoBlocks = start < std::int64_t{kHeaderSize} || (first != blockStarts.end() && *first < end);
        if (intoBlocks) Add(report, "packet-overlaps-blocks", where + " runs into the header or an index block");
        spans.push_back({start, end, &packet});
    }
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
    std::int64_t reach = -1;
    const PacketInfo* reacher = nullptr;
    for (const Span& span : spans) {
        if (reacher != nullptr && span.start < reach) {
            Add(report, "packet-overlaps-packet",
                "packet " + std::to_string(span.packet->block) + "." + std::to_string(span.packet->index) +
                    " runs into packet " + std::to_string(reacher->block) + "." + std::to_string(reacher->index));
        }
        if (span.end > reach) {
            reach = span.end;
            reacher = span.packet;
        }
    }
    if (deleted == 1) Add(report, "deleted-packets", "1 deleted packet entry is present");
    if (deleted > 1) Add(report, "deleted-packets", std::to_string(deleted) + " deleted packet entries are present");
}

// ---- KELDOR's repair, with no option letters ----

bool KeptByRepair(std::uint16_t type, bool document) {
    if (!document) return type != kPacketDeleted;
    if (type == kPacketDocumentSummary || type == kPacketDocumentDefaults || type == kPacketGraphicImageData ||
        type == kPacketDocumentFlags) {
        return true;
    }
    return type >= kPacketFirstStyle && type <= kPacketLastStyle;
}

// Writes the repaired file to out, and tells whether the repair would run
// to its end; body is false where the document text is left out.
bool SimulateRepair(std::uint64_t size, const ByteSource& read, bool body, std::vector<std::uint8_t>& out,
                    int& dropped) {
    std::array<std::uint8_t, kHeaderSize> headerBytes;
    if (size < kHeaderSize || !ReadExactly(read, 0, headerBytes.data(), headerBytes.size())) return false;
    PrefixHeader header = DecodeHeader(headerBytes.data());
    bool document = IsDocumentFile(header);
    DefaultDocumentPrefix standard;
    BuildDefaultDocumentPrefix(standard);

    std::int64_t beforeLoop = BlocksBeforeLoop(kFirstBlockOffset, [&](std::int32_t at, std::int32_t& next) {
        IndexBlock block;
        if (!ReadBlockAt(read, at, block)) return false;
        next = block.header.nextBlockOffset;
        return next != 0;
    });
    std::vector<KeptEntry> kept;
    std::int64_t dataLength = 0;
    IndexBlock block;
    std::int32_t at = kFirstBlockOffset;
    std::int64_t blocksRead = 0;
    for (bool ended = false; !ended && kept.size() < kKeptEntryLimit;) {
        if (!ReadBlockAt(read, at, block)) return false;
        ++blocksRead;
        for (const PacketIndexEntry& entry : block.entries) {
            if (!KeptByRepair(entry.packetType, document)) {
                if (entry.packetType != kPacketEndOfPrefix) ++dropped;  // an empty slot is no packet
                continue;
            }
            KeptEntry one{entry, entry.packetLength, false};
            if (document && entry.packetType == kPacketDocumentFlags) {
                one = {DecodeEntry(standard.data() + kDefaultFlagsEntryAt), kStandardDocumentFlagsSize, true};
            } else if (document && entry.packetType == kPacketGraphicImageData) {
                one.dataSize = GraphicImageDataSize(entry, header.documentOffset);
            }
            dataLength += one.dataSize;
            kept.push_back(one);
        }
        ended = block.header.nextBlockOffset == 0 || blocksRead == beforeLoop;
        at = block.header.nextBlockOffset;
    }
    while (kept.size() % kEntriesPerBlock != 0) kept.push_back(KeptEntry{});

    std::size_t blockCount = kept.size() / kEntriesPerBlock;
    PrefixHeader newHeader = header;
    newHeader.documentOffset = RebuiltDocumentOffset(blockCount, dataLength);
    std::uint8_t bytes[kIndexBlockSize];
    EncodeHeader(newHeader, bytes);
    out.insert(out.end(), bytes, bytes + kHeaderSize);
    std::int64_t running = kFirstBlockOffset;
    for (std::size_t b = 0; b < blockCount; ++b) {
        const KeptEntry* group = kept.data() + b * kEntriesPerBlock;
        LayOutRebuiltBlock(group, b + 1 == blockCount, running, block);
        EncodeIndexBlock(block, bytes);
        out.insert(out.end(), bytes, bytes + kIndexBlockSize);
        for (std::size_t r = 0; r < kEntriesPerBlock; ++r) {
            if (group[r].standardFlags) {
                out.insert(out.end(), standard.begin() + kStandardDocumentFlagsAt,
                           standard.begin() + kStandardDocumentFlagsAt + kStandardDocumentFlagsSize);
                continue;
            }
            if (group[r].dataSize < 0) return false;
            std::uint64_t from = PositionOf(group[r].entry.packetOffset);
            for (std::int64_t left = group[r].dataSize; left > 0;) {
                // A piece cut short is not written: the repair stops before it.
                std::size_t piece = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyBufferSize));
                std::size_t start = out.size();
                out.resize(start + piece);
                if (!ReadExactly(read, from, out.data() + start, piece)) {
                    out.resize(start);
                    return false;
                }
                from += piece;
                left -= static_cast<std::int64_t>(piece);
            }
        }
    }
    std::uint64_t text = PositionOf(header.documentOffset);
    if (body && document && text < size) {
        std::size_t start = out.size();
        out.resize(start + static_cast<std::size_t>(size - text));
        out.resize(start + read(text, out.data() + start, static_cast<std::size_t>(size - text)));
    }
    return true;
}

void PredictRepair(std::uint64_t size, const ByteSource& read, FileReport& report) {
    RepairOutcome& repair = report.repair;
    if (!report.walked) return;  // KELDOR takes the same files
    std::vector<std::uint8_t> prefix;
    repair.fails = !SimulateRepair(size, read, false, prefix, repair.packetsDropped);
    repair.changes = true;
    if (repair.fails) return;
    repair.prefixAfter = static_cast<std::int64_t>(prefix.size());
    std::uint64_t text = PositionOf(report.documentOffset);
    std::uint64_t bodySize = report.document && text < size ? size - text : 0;
    if (prefix.size() + bodySize == size && (bodySize == 0 || text == prefix.size())) {
        std::vector<std::uint8_t> input(prefix.size());
        repair.changes = !ReadExactly(read, 0, input.data(), input.size()) || input != prefix;
    }
    if (repair.packetsDropped > 0) {
        Add(report, "repair-drops-packets",
            "a repair would drop " + std::to_string(repair.packetsDropped) +
                (repair.packetsDropped == 1 ? " packet entry" : " packet entries"));
    }
}

}  // namespace

FileReport AnalyseFile(std::uint64_t size, const ByteSource& read) {
    FileReport report;
    report.size = size;
    std::array<std::uint8_t, kHeaderSize> bytes;
    if (size < kHeaderSize || !ReadExactly(read, 0, bytes.data(), bytes.size())) return report;
    PrefixHeader header = DecodeHeader(bytes.data());
    if (!IsWPCorpFile(header)) return report;
    report.wpc = true;
    report.product = header.product;
    report.fileType = header.fileType;
    report.productName = std::string(TextView(ProductName(header)));
    report.fileTypeName = std::string(TextView(FileTypeName(header)));
    report.majorVersion = header.majorVersion;
    report.minorVersion = header.minorVersion;
    report.versionName = VersionName(header.majorVersion, header.minorVersion);
    report.documentOffset = header.documentOffset;
    bool document = IsDocumentFile(header);
    report.document = document;
    report.walked = document || IsSetupFile(header);
    if (!report.walked) return report;
    if (document && (header.documentOffset < 0 || static_cast<std::uint64_t>(header.documentOffset) > size)) {
        Add(report, "document-offset-past-end",
            "the document text is said to begin at offset " + HexText(static_cast<std::uint32_t>(header.documentOffset)) + " hex, behind the end of the file");
    }
    WalkChain(read, report, document);
    CheckPackets(report, document);
    PredictRepair(size, read, report);
    return report;
}

std::vector<std::uint8_t> PredictedRepair(std::uint64_t size, const ByteSource& read) {
    std::vector<std::uint8_t> out;
    int dropped = 0;
    std::array<std::uint8_t, kHeaderSize> bytes;
    if (size < kHeaderSize || !ReadExactly(read, 0, bytes.data(), bytes.size())) return out;
    PrefixHeader header = DecodeHeader(bytes.data());
    if (!IsDocumentFile(header) && !IsSetupFile(header)) return out;
    SimulateRepair(size, read, true, out, dropped);
    return out;
}

}  // namespace wpcheck
