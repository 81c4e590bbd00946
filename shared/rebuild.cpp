/*
 * Computes sizes and offsets for a rebuilt prefix, summing in 64 bits and wrapping only the values
 * stored in 32-bit fields.
 */
#include "shared/rebuild.h"

std::int32_t WrapToInt32(std::int64_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

std::int64_t GraphicImageDataSize(PacketIndexEntry entry, std::int32_t documentOffset) {
    std::int64_t actual = std::int64_t{documentOffset} - entry.packetOffset;
    return actual >= 0 ? actual : entry.packetLength;
}

std::int32_t RebuiltDocumentOffset(std::size_t blockCount, std::int64_t dataLength) {
    return WrapToInt32(kFirstBlockOffset + std::int64_t{kIndexBlockSize} * static_cast<std::int64_t>(blockCount) +
                       dataLength);
}

// group must hold four entries, even in the last block. With at 16 and sizes 8, 2, 0, 0, the
// packets lie at 66, 74, 76 and 76, and at becomes 76.
void LayOutRebuiltBlock(const KeptEntry* group, bool last, std::int64_t& at, IndexBlock& block) {
    std::int64_t dataPosition = at + std::int64_t{kIndexBlockSize};
    for (std::size_t r = 0; r < kEntriesPerBlock; ++r) {
        block.entries[r] = group[r].entry;
        block.entries[r].packetOffset = WrapToInt32(dataPosition);
        dataPosition += group[r].dataSize;
    }
    at = dataPosition;
    block.header.nextBlockOffset = last ? 0 : WrapToInt32(at);
}
