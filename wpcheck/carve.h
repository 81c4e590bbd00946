// Documents whose directory is gone, carved from the sectors no file
// holds: a document begins at a sector that begins with a WordPerfect 5.x
// header, and its text runs on to the first of a sector of zeros, a sector
// that begins another WPC file or a format known by its first bytes, the
// end of the stretch of free sectors (an allocated cluster, or the image's
// end), or 16 MiB. Zeros that end its last sector are the slack behind it.
// It is a member only where it reads sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "wpcheck/facts.h"
#include "wpcheck/member.h"
#include "wpcheck/source.h"

namespace wpcheck {

constexpr std::uint64_t kCarveSector = 512;
constexpr std::uint64_t kMostCarved = std::uint64_t{16} << 20;

// A carve's state as the stretches of free sectors go by, in order.
struct Carver {
    std::uint64_t size = 0;  // of the image
    const ByteSource* read = nullptr;
    // Its bytes again, for reads from several threads at once; unset where
    // they can be read from one only.
    ByteSource concurrent;
    std::string prefix;      // before "carved/": a partition's "p1/"
    const MemberReading* reading = nullptr;
    ContainerFacts* opened = nullptr;
    const TakeMember* take = nullptr;
    std::uint64_t found = 0;  // the members handed on
};

// The free sectors [from, to) of the image, sector-aligned from the image's
// start; what lies before from and behind to is held by files. Where the
// stretch ends at the image's end, so does a document in it. A long stretch
// is scanned on several threads where the bytes can be read so.
void CarveStretch(Carver& carver, std::uint64_t from, std::uint64_t to);

// What ended a carved document, in words: "an allocated cluster".
std::string CarvedEndWords(const std::string& end);

}  // namespace wpcheck
