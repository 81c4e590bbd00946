/*
 * Gathers one file's facts into a PictureFacts: blocks and packets are appended up to fixed caps,
 * while header, findings and repair are each overwritten whole by the latest call.
 */
#include "wpcheck/picture_facts.h"

#include <algorithm>

#include "shared/prefix.h"

namespace wpcheck {
namespace {

// The picture draws at most so many blocks and packets.
constexpr std::size_t kPictureBlocks = 10000;
constexpr std::size_t kPicturePackets = 4 * kPictureBlocks;

}  // namespace

void CollectHeader(PictureFacts& facts, const HeaderFacts& header) { facts.header = header; }

void CollectBlock(PictureFacts& facts, const BlockFacts& block, std::size_t packets) {
    std::int64_t at = FilePosition(block.offset);
    // Comes before the cap test, so the range also covers blocks left out; with no block,
    // blocksFrom stays above blocksTo.
    facts.blocksFrom = std::min(facts.blocksFrom, at);
    facts.blocksTo = std::max(facts.blocksTo, at + std::int64_t{kIndexBlockSize});
    if (facts.blocks.size() < kPictureBlocks) {
        facts.blocks.push_back(block);
    } else {
        ++facts.leftOut;
    }
    ++facts.blockCount;
    // Adds the caller's number for this block; CollectPacket never touches this total.
    facts.packetCount += packets;
}

void CollectPacket(PictureFacts& facts, const PacketFacts& packet) {
    if (facts.packets.size() < kPicturePackets) {
        facts.packets.push_back(packet);
    } else {
        // Shared with blocks: 10003 blocks and 40002 packets give 5.
        ++facts.leftOut;
    }
}

void CollectFindings(PictureFacts& facts, const std::vector<Finding>& findings) { facts.findings = findings; }

void CollectRepair(PictureFacts& facts, const RepairOutcome& outcome, RepairLayout layout) {
    facts.outcome = outcome;
    facts.repair = std::move(layout);
}

}  // namespace wpcheck
