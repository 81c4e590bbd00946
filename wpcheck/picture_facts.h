// What the picture of one file draws, collected fact by fact as the
// analysis finds them; more blocks or packets than a picture can show are
// left out and counted.
#pragma once

#include <cstdint>
#include <vector>

#include "wpcheck/facts.h"
#include "wpcheck/forecast.h"

namespace wpcheck {

struct PictureFacts {
    HeaderFacts header;
    std::vector<BlockFacts> blocks;
    std::vector<PacketFacts> packets;
    std::vector<Finding> findings;
    std::uint64_t leftOut = 0;
    std::uint64_t blockCount = 0;   // in the whole walk
    std::uint64_t packetCount = 0;
    std::int64_t blocksFrom = INT64_MAX;  // where the walk's blocks lie, all of them
    std::int64_t blocksTo = 0;
    RepairOutcome outcome;
    RepairLayout repair;  // where KELDOR's output puts everything
};

void CollectHeader(PictureFacts& facts, const HeaderFacts& header);
// A block of the walk, and the entries it shows.
void CollectBlock(PictureFacts& facts, const BlockFacts& block, std::size_t packets);
void CollectPacket(PictureFacts& facts, const PacketFacts& packet);
void CollectFindings(PictureFacts& facts, const std::vector<Finding>& findings);
void CollectRepair(PictureFacts& facts, const RepairOutcome& outcome, RepairLayout layout);

}  // namespace wpcheck
