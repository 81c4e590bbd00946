// Where the analysis hands each fact as soon as it knows it: the record's
// writer, and the picture's collector where a picture is drawn. Nothing is
// held back for the record; it goes on as it is made.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "wpcheck/facts.h"
#include "wpcheck/forecast.h"

namespace wpcheck {

struct RecordWriter;
struct PictureFacts;

struct FactSink {
    RecordWriter* record = nullptr;
    PictureFacts* picture = nullptr;  // null: no picture is drawn
    // Findings of the file as a container, which come before the analysis's.
    const std::vector<Finding>* before = nullptr;
    // Findings known only once the analysis has read what it needs, added
    // before the analysis's own.
    std::function<void(std::vector<Finding>& findings)> closing;
    // Once every finding is known, before the record's end is written.
    std::function<void()> finishing;
};

// The facts of one file, in this order.
void TellHeader(FactSink& sink, const HeaderFacts& header);
void TellBlock(FactSink& sink, const BlockFacts& block, const PacketFacts* packets, std::size_t count);
void TellPacket(FactSink& sink, const PacketFacts& packet);
void TellFindings(FactSink& sink, const std::vector<Finding>& findings);
// repair is null for a file KELDOR does not take; layout, where KELDOR's
// output puts everything, is asked for only where a picture is drawn.
void TellRepair(FactSink& sink, const RepairOutcome* repair, const ByteSource& read, std::uint64_t size);

}  // namespace wpcheck
