/*
 * Walks the index blocks one step at a time. StartChain first searches the chain for a loop and
 * stores how many distinct blocks precede the return, so that NextBlock can stop by comparing a
 * counter, without remembering offsets.
 */
#include "shared/chain.h"

#include <utility>

bool EndsPrefix(const IndexBlock& block) {
    if (block.header.blockType == 0) return true;
    for (const PacketIndexEntry& entry : block.entries) {
        if (entry.packetType == kPacketEndOfPrefix) return true;
    }
    return false;
}

ChainWalk StartChain(BlockReader read) {
    ChainWalk walk;
    walk.read = std::move(read);
    walk.blocksBeforeLoop = BlocksBeforeLoop(kFirstBlockOffset, [&](std::int32_t at, std::int32_t& next) {
        std::uint8_t bytes[kIndexBlockSize];
        if (!walk.read(at, bytes)) return false;
        IndexBlock block = DecodeIndexBlock(bytes);
        next = block.header.nextBlockOffset;
        return next != 0 && !EndsPrefix(block);
    });
    return walk;
}

ChainStep NextBlock(ChainWalk& walk) {
    if (walk.started) {
        const IndexBlockHeader& header = walk.block.header;
        if (EndsPrefix(walk.block) || header.nextBlockOffset == 0) return ChainStep::Ended;
        walk.offset = header.nextBlockOffset;
        // The offset is moved first, so that on LoopsBack it names the block returned to. For
        // blocks A, B, C with C leading to B, the limit is 3, and the call after C stops with B's
        // offset. kChainEnds never matches, since number is at least 1 here.
        if (walk.number == walk.blocksBeforeLoop) return ChainStep::LoopsBack;
    }
    walk.started = true;
    ++walk.number;
    std::uint8_t bytes[kIndexBlockSize];
    if (!walk.read(walk.offset, bytes)) return ChainStep::CutShort;
    walk.block = DecodeIndexBlock(bytes);
    return ChainStep::Block;
}

void RewindChain(ChainWalk& walk) {
    walk.offset = kFirstBlockOffset;
    walk.number = 0;
    walk.started = false;
}
