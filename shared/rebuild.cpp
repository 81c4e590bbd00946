/*
 * Decides which entries a rebuilt prefix keeps, whether their data and the document text would
 * survive the copy, and where blocks and data land in the output. The letters are read once into
 * RepairLetters, which RebuildKeeps weighs together with an entry's type. FirstStop then judges
 * the kept entries as a list, and LayOutRebuiltBlock places them four at a time, handing the
 * position on from block to block. Nothing here touches a file; the results depend on the
 * arguments alone.
 */
#include "shared/rebuild.h"

RepairLetters ReadRepairLetters(std::string_view letters) {
    RepairLetters read;
    for (char letter : letters) {
        if (letter == 'F' || letter == 'f') read.useStandardFlags = false;
        if (letter == 'D' || letter == 'd') read.stripDeletedOnly = true;
        if (letter == 'H' || letter == 'h') read.keepHashTable = true;
    }
    // Applied after the loop, so D wins wherever it stands among the letters: "hd" and "DF" give
    // the same result.
    if (read.stripDeletedOnly) {
        read.keepHashTable = true;
        read.useStandardFlags = false;
    }
    return read;
}

Keeping RebuildKeeps(std::uint16_t type, const RepairLetters& letters) {
    if (letters.stripDeletedOnly) return type == kPacketDeleted ? Keeping::Drops : Keeping::Keeps;
    switch (type) {
        case kPacketDocumentSummary:
        case kPacketDocumentDefaults:
        case kPacketGraphicImageData:
            return Keeping::Keeps;
        case kPacketDocumentFlags:
            return letters.useStandardFlags ? Keeping::WritesStandardFlags : Keeping::Keeps;
        case kPacketFormatterHashTable:
            return letters.keepHashTable ? Keeping::Keeps : Keeping::Drops;
        default:
            return type >= kPacketFirstStyle && type <= kPacketLastStyle ? Keeping::Keeps : Keeping::Drops;
    }
}

std::int32_t WrapToInt32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

std::int64_t GraphicImageDataSize(PacketIndexEntry entry, std::int32_t documentOffset) {
    return std::int64_t{documentOffset} - entry.packetOffset;
}

RebuildStop FirstStop(const KeptEntry* kept, std::size_t count, bool document, std::int32_t documentOffset,
                      std::uint64_t fileSize, std::int64_t blocksEnd, std::size_t& at) {
    for (at = 0; at < count; ++at) {
        const KeptEntry& k = kept[at];
        if (k.standardFlags || k.dataSize == 0) continue;
        // Must come before the general test below, which would report a negative size as
        // ShortRead.
        if (document && k.entry.packetType == kPacketGraphicImageData && k.dataSize < 0) return RebuildStop::TextLost;
        // Offsets are taken as DOS positions: unsigned.
        std::uint64_t from = static_cast<std::uint32_t>(k.entry.packetOffset);
        if (k.dataSize < 0 || from + static_cast<std::uint64_t>(k.dataSize) > fileSize) return RebuildStop::ShortRead;
    }
    if (!document) return RebuildStop::None;
    std::int64_t text = documentOffset;
    if (text < blocksEnd || static_cast<std::uint64_t>(text) > fileSize) return RebuildStop::TextLost;
    for (std::size_t k = 0; k < count; ++k) {
        std::int64_t from = static_cast<std::uint32_t>(kept[k].entry.packetOffset);
        // A packet at 100 of 50 bytes swallows a text at 120, but not one at 150, just behind it.
        // Standard flags are passed over because their bytes do not come from the input.
        if (!kept[k].standardFlags && from < text && text < from + kept[k].dataSize) return RebuildStop::TextLost;
    }
    return RebuildStop::None;
}

std::int32_t RebuiltDocumentOffset(std::size_t blockCount, std::int64_t dataLength) {
    return WrapToInt32(kFirstBlockOffset + std::int64_t{kIndexBlockSize} * static_cast<std::int64_t>(blockCount) +
                       dataLength);
}

void LayOutRebuiltBlock(const KeptEntry* group, bool last, std::int64_t& at, IndexBlock& block) {
    // With at 16 and data sizes 8, 2, 0 and 0, the entries point to 66, 74, 76 and 76, and the
    // next block lies at 76.
    std::int64_t dataPosition = at + std::int64_t{kIndexBlockSize};
    for (std::size_t r = 0; r < kEntriesPerBlock; ++r) {
        block.entries[r] = group[r].entry;
        block.entries[r].packetOffset = WrapToInt32(dataPosition);
        dataPosition += group[r].dataSize;
    }
    at = dataPosition;
    block.header.nextBlockOffset = last ? 0 : WrapToInt32(at);
}
