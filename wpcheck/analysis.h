// What wpcheck learns of one file as it reads it: the header, the chain as
// TAMBRIL walks it, the findings against it and KELDOR's repair foretold.
// Each fact goes to the sink as soon as it is known; what the checks must
// remember is a few numbers a block or packet, and bounded.
#pragma once

#include <cstdint>
#include <string>

#include "wpcheck/fact_sink.h"
#include "wpcheck/source.h"

namespace wpcheck {

// Reads the file and hands every fact to the sink, in the record's order.
void AnalyseFile(std::uint64_t size, const ByteSource& read, FactSink& sink);

// The code of the first finding of damage the analysis has of a file;
// empty where it reads sound.
std::string FirstDamage(std::uint64_t size, const ByteSource& read);

}  // namespace wpcheck
