// The salvage of a damaged document or setup file: the file's own bytes,
// with the few prefix fields mended that keep a reader from them. The chain
// ends at the last block that reads whole, a packet whose data lies outside
// the file or over another part of the prefix is marked deleted, and a
// document offset that cannot be right is moved to where the text begins.
// The text is never touched.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wpcheck/source.h"

namespace wpcheck {

enum class ChangeKind { ChainEnded, PacketDropped, DocumentOffsetMoved };

struct SalvageChange {
    ChangeKind kind = ChangeKind::ChainEnded;
    std::int64_t block = 0;   // the last block kept; a dropped packet's block
    int index = 0;            // a dropped packet's place in its block, 1 to 4
    std::uint16_t type = 0;   // a dropped packet's type
    std::int64_t from = 0;    // a document offset moved: as it was (signed), and where it goes
    std::int64_t to = 0;
    std::string why;
};

// Bytes written over the file's at an offset.
struct Patch {
    std::uint64_t at = 0;
    std::vector<std::uint8_t> bytes;
};

struct SalvagePlan {
    std::string refused;  // why no copy can be made; empty where one can
    std::vector<SalvageChange> changes;
    std::vector<Patch> patches;  // in the order of their offsets, none over another
};

SalvagePlan PlanSalvage(std::uint64_t size, const ByteSource& read);

// The copy's bytes: the file's, with the plan's patches over them.
ByteSource SalvagedBytes(const SalvagePlan& plan, const ByteSource& read);

// A change as the text form and the reasons give it: "chain ended at block
// 3 (...)".
std::string DescribeChange(const SalvageChange& change);

}  // namespace wpcheck
