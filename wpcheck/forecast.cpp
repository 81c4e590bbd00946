#include "wpcheck/forecast.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "shared/chain.h"
#include "shared/prefix.h"
#include "shared/rebuild.h"
#include "wpcheck/facts.h"

namespace wpcheck {
namespace {

bool ReadExactly(const ByteSource& read, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    return read(offset, into, count) == count;
}

bool ReadBlockAt(const ByteSource& read, std::int32_t offset, IndexBlock& block) {
    std::array<std::uint8_t, kIndexBlockSize> bytes;
    if (!ReadExactly(read, FilePosition(offset), bytes.data(), bytes.size())) return false;
    block = DecodeIndexBlock(bytes.data());
    return true;
}

// The entries KELDOR keeps: at most a thousand and the fillers of the last
// block, whatever the file holds.
struct RepairPlan {
    PrefixHeader header;
    bool document = false;
    bool walkFails = false;  // a block of the walk is cut short
    std::int64_t blocksEnd = 0;  // where the block read that lies furthest ends
    std::vector<KeptEntry> kept;
    std::vector<std::pair<std::int64_t, int>> keptFrom;  // each kept entry's block and index in the walk
    IndexBlock lastBlock;
    std::int64_t dataLength = 0;
    int dropped = 0;
};

// KELDOR's walk; false when it takes no such file.
bool PlanRepair(std::uint64_t size, const ByteSource& read, const RepairLetters& asked, RepairPlan& plan) {
    std::array<std::uint8_t, kHeaderSize> headerBytes;
    if (size < kHeaderSize || !ReadExactly(read, 0, headerBytes.data(), headerBytes.size())) return false;
    plan.header = DecodeHeader(headerBytes.data());
    plan.document = IsDocumentFile(plan.header);
    if (!plan.document && !IsSetupFile(plan.header)) return false;
    RepairLetters letters = asked;
    if (!plan.document) letters.stripDeletedOnly = true;
    DefaultDocumentPrefix standard;
    BuildDefaultDocumentPrefix(standard);

    std::int64_t beforeLoop = BlocksBeforeLoop(kFirstBlockOffset, [&](std::int32_t at, std::int32_t& next) {
        IndexBlock block;
        if (!ReadBlockAt(read, at, block)) return false;
        next = block.header.nextBlockOffset;
        return next != 0;
    });
    std::int32_t at = kFirstBlockOffset;
    std::int64_t blocksRead = 0;
    for (bool ended = false; !ended && plan.kept.size() < kKeptEntryLimit;) {
        if (!ReadBlockAt(read, at, plan.lastBlock)) {
            plan.walkFails = true;
            return true;
        }
        ++blocksRead;
        plan.blocksEnd = std::max(plan.blocksEnd, FilePosition(at) + std::int64_t{kIndexBlockSize});
        int index = 0;
        for (const PacketIndexEntry& entry : plan.lastBlock.entries) {
            ++index;
            Keeping keeping = RebuildKeeps(entry.packetType, letters);
            if (keeping == Keeping::Drops) {
                if (entry.packetType != kPacketEndOfPrefix) ++plan.dropped;  // an empty slot is no packet
                continue;
            }
            KeptEntry one{.entry = entry, .standardFlags = false, .dataSize = entry.packetLength};
            if (keeping == Keeping::WritesStandardFlags) {
                one = {.entry = DecodeEntry(standard.data() + kDefaultFlagsEntryAt), .standardFlags = true,
                       .dataSize = kStandardDocumentFlagsSize};
            } else if (plan.document && entry.packetType == kPacketGraphicImageData) {
                one.dataSize = GraphicImageDataSize(entry, plan.header.documentOffset);
            }
            plan.dataLength += one.dataSize;
            plan.kept.push_back(one);
            plan.keptFrom.emplace_back(blocksRead, index);
        }
        ended = plan.lastBlock.header.nextBlockOffset == 0 || blocksRead == beforeLoop;
        at = plan.lastBlock.header.nextBlockOffset;
    }
    while (plan.kept.size() % kEntriesPerBlock != 0) plan.kept.push_back(KeptEntry{});
    return true;
}

std::size_t BlockCount(const RepairPlan& plan) { return plan.kept.size() / kEntriesPerBlock; }

// Where the document text that KELDOR copies begins; the text runs to the
// end of the file.
std::uint64_t TextStart(const RepairPlan& plan) { return FilePosition(plan.header.documentOffset); }

// Where KELDOR would stop in its copy, as it meets each packet in turn and
// then the text: the first kept piece it stops at (the number of pieces
// when it stops at the text), and why.
RebuildStop StopOf(const RepairPlan& plan, std::uint64_t size, std::size_t& at) {
    if (plan.walkFails) return RebuildStop::ShortRead;
    return FirstStop(plan.kept.data(), plan.kept.size(), plan.document, plan.header.documentOffset, size, plan.blocksEnd, at);
}

std::uint64_t OutputSize(const RepairPlan& plan, std::uint64_t size) {
    std::uint64_t prefix = kHeaderSize + kIndexBlockSize * BlockCount(plan) + static_cast<std::uint64_t>(plan.dataLength);
    std::uint64_t text = TextStart(plan);
    return prefix + (plan.document && text < size ? size - text : 0);
}

// Hands the bytes KELDOR writes to take, in order (the document text only
// when withText); false when take stops it or KELDOR would stop at a read
// that comes short.
bool EmitRepairedCopy(const RepairPlan& plan, std::uint64_t size, const ByteSource& read, bool withText, const Take& take) {
    std::uint8_t bytes[kIndexBlockSize];
    PrefixHeader header = plan.header;
    header.documentOffset = RebuiltDocumentOffset(BlockCount(plan), plan.dataLength);
    EncodeHeader(header, bytes);
    if (!take(bytes, kHeaderSize)) return false;
    DefaultDocumentPrefix standard;
    BuildDefaultDocumentPrefix(standard);
    std::vector<std::uint8_t> piece(kCopyBufferSize);
    IndexBlock block = plan.lastBlock;
    std::int64_t running = kFirstBlockOffset;
    for (std::size_t b = 0; b < BlockCount(plan); ++b) {
        const KeptEntry* group = plan.kept.data() + b * kEntriesPerBlock;
        LayOutRebuiltBlock(group, b + 1 == BlockCount(plan), running, block);
        EncodeIndexBlock(block, bytes);
        if (!take(bytes, kIndexBlockSize)) return false;
        for (std::size_t r = 0; r < kEntriesPerBlock; ++r) {
            if (group[r].standardFlags) {
                if (!take(standard.data() + kStandardDocumentFlagsAt, kStandardDocumentFlagsSize)) return false;
                continue;
            }
            if (group[r].dataSize < 0) return false;
            std::uint64_t from = FilePosition(group[r].entry.packetOffset);
            for (std::int64_t left = group[r].dataSize; left > 0;) {
                // A piece cut short is not written: KELDOR stops before it.
                std::size_t count = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyBufferSize));
                if (!ReadExactly(read, from, piece.data(), count) || !take(piece.data(), count)) return false;
                from += count;
                left -= static_cast<std::int64_t>(count);
            }
        }
    }
    if (!plan.document || !withText) return true;
    // The text to the end of the file; a short read is its end.
    for (std::uint64_t at = TextStart(plan); at < size;) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
        std::size_t got = read(at, piece.data(), count);
        if (got > 0 && !take(piece.data(), got)) return false;
        if (got < count) break;
        at += got;
    }
    return true;
}

}  // namespace

RepairOutcome ForecastRepair(std::uint64_t size, const ByteSource& read, const RepairLetters& letters) {
    RepairOutcome outcome;
    RepairPlan plan;
    if (!PlanRepair(size, read, letters, plan)) return outcome;
    outcome.packetsDropped = plan.dropped;
    outcome.changes = true;
    std::size_t stopsAt = 0;
    if (RebuildStop stop = StopOf(plan, size, stopsAt); stop != RebuildStop::None) {
        outcome.fails = true;
        outcome.textLost = stop == RebuildStop::TextLost;
        return outcome;
    }
    outcome.prefixAfter = RebuiltDocumentOffset(BlockCount(plan), plan.dataLength);
    // An output of another size differs; one of the same size is compared
    // with the file byte for byte, up to the first byte that differs. Its
    // text stands where the file's did (the sizes agree only so), so it is
    // the file's own bytes at their own place and needs no comparing.
    if (OutputSize(plan, size) != size) return outcome;
    std::vector<std::uint8_t> input(kCopyBufferSize);
    std::uint64_t at = 0;
    outcome.changes = !EmitRepairedCopy(plan, size, read, false, [&](const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            std::size_t part = std::min(count - done, input.size());
            if (!ReadExactly(read, at, input.data(), part) || std::memcmp(input.data(), bytes + done, part) != 0) return false;
            at += part;
            done += part;
        }
        return true;
    });
    return outcome;
}

RepairLayout ForecastLayout(std::uint64_t size, const ByteSource& read, const RepairLetters& letters) {
    RepairLayout layout;
    RepairPlan plan;
    if (!PlanRepair(size, read, letters, plan)) return layout;
    layout.taken = true;
    std::size_t stopsAt = 0;
    RebuildStop stop = StopOf(plan, size, stopsAt);
    if (plan.walkFails || stop == RebuildStop::TextLost) {
        // Nothing is written when the walk stops, nor for a text that would not come through.
        layout.fails = true;
        layout.textLost = stop == RebuildStop::TextLost;
        return layout;
    }
    std::int64_t at = kHeaderSize;
    for (std::size_t b = 0; b < BlockCount(plan); ++b) {
        layout.blocks.push_back(at);
        at += kIndexBlockSize;
        for (std::size_t r = 0; r < kEntriesPerBlock; ++r) {
            std::size_t k = b * kEntriesPerBlock + r;
            const KeptEntry& kept = plan.kept[k];
            if (stop != RebuildStop::None && k == stopsAt) {
                layout.fails = true;
                layout.stopsAt = at;
            }
            if (k >= plan.keptFrom.size()) continue;  // a filler of the last block
            layout.packets.push_back({plan.keptFrom[k].first, plan.keptFrom[k].second, kept.entry.packetType,
                                      FilePosition(kept.entry.packetOffset), at,
                                      std::max<std::int64_t>(kept.dataSize, 0), kept.standardFlags});
            at += std::max<std::int64_t>(kept.dataSize, 0);
        }
    }
    layout.textFrom = static_cast<std::int64_t>(TextStart(plan));
    layout.textTo = at;
    if (plan.document && TextStart(plan) < size) layout.textLength = static_cast<std::int64_t>(size - TextStart(plan));
    layout.size = layout.fails ? layout.stopsAt : at + layout.textLength;
    return layout;
}

bool WriteRepairedCopy(std::uint64_t size, const ByteSource& read, const RepairLetters& letters, const Take& take) {
    RepairPlan plan;
    std::size_t stopsAt = 0;
    // A repair that stops leaves no file.
    if (!PlanRepair(size, read, letters, plan) || StopOf(plan, size, stopsAt) != RebuildStop::None) return false;
    return EmitRepairedCopy(plan, size, read, true, take);
}

std::vector<std::uint8_t> PredictedRepair(std::uint64_t size, const ByteSource& read, const RepairLetters& letters) {
    std::vector<std::uint8_t> out;
    WriteRepairedCopy(size, read, letters, [&](const std::uint8_t* bytes, std::size_t count) {
        out.insert(out.end(), bytes, bytes + count);
        return true;
    });
    return out;
}

}  // namespace wpcheck
