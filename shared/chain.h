// The walk down a prefix's chain of index blocks, as TAMBRIL reports it and
// wpcheck checks it: from the block at 16, each block's next-block offset
// leads on until a block ends the prefix or the chain leads back to a block
// already read. The caller reads the blocks; the walk decides where they are.
#pragma once

#include <cstdint>
#include <functional>

#include "shared/prefix.h"

// A chain that leads back to a block already read is cut there. How many
// blocks it leads through before that is found in constant memory (Brent's
// cycle search), following the chain again as needed: nextOf(offset, next)
// reads the block at offset and gives its next-block offset, or false when
// the chain ends at that block. kChainEnds when it never leads back.
constexpr std::int64_t kChainEnds = -1;

template <typename NextOf>
std::int64_t BlocksBeforeLoop(std::int32_t first, NextOf nextOf) {
    std::int32_t tortoise = first;
    std::int32_t hare = 0;
    if (!nextOf(first, hare)) return kChainEnds;
    std::int64_t power = 1;
    std::int64_t length = 1;  // of the loop, once found
    while (tortoise != hare) {
        if (power == length) {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        if (!nextOf(hare, hare)) return kChainEnds;
        ++length;
    }
    // The first block of the loop: two walkers a loop's length apart meet there.
    tortoise = hare = first;
    for (std::int64_t i = 0; i < length; ++i) nextOf(hare, hare);
    std::int64_t lead = 0;
    while (tortoise != hare) {
        nextOf(tortoise, tortoise);
        nextOf(hare, hare);
        ++lead;
    }
    return lead + length;
}

// Reads the 50 bytes of the block at an offset (an unsigned 32-bit file
// position); false when the file cuts them short.
using BlockReader = std::function<bool(std::int32_t offset, std::uint8_t* bytes)>;

enum class ChainStep {
    Block,      // a block was read: the walk's offset and number are its own
    CutShort,   // the block at the walk's offset, numbered number, is cut short
    Ended,      // the block before ended the prefix
    LoopsBack,  // block number leads back to the walk's offset, a block already read
};

struct ChainWalk {
    BlockReader read;
    std::int64_t blocksBeforeLoop = kChainEnds;
    std::int32_t offset = kFirstBlockOffset;
    std::int64_t number = 0;
    IndexBlock block;  // the last block read
    bool started = false;
};

// Starts a walk at the first block: looks down the chain once for where it
// leads back, reading through read.
ChainWalk StartChain(BlockReader read);
// The walk's next step; every step but Block ends the walk.
ChainStep NextBlock(ChainWalk& walk);
// Back to the first block, for another walk down the same chain; where it
// leads back is known already.
void RewindChain(ChainWalk& walk);
// Whether a block ends the prefix: a block of type 0, or an empty entry
// (type 0), which is the last entry shown.
bool EndsPrefix(const IndexBlock& block);
