// Web archives (WARC), read by their records, with neither library: the
// payload of each response and resource record is a member, a response's
// without its HTTP head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wpcheck/facts.h"
#include "wpcheck/member.h"
#include "wpcheck/member_spool.h"

namespace wpcheck {

// A stream whose first bytes may have been pulled already to see what it
// holds: they are taken again first.
struct PulledStream {
    Pull pull;
    std::vector<std::uint8_t> held;  // pulled and not yet taken
    std::size_t at = 0;
    bool ended = false;
};

// Up to count bytes of the stream, those held first.
std::size_t TakeBytes(PulledStream& stream, std::uint8_t* into, std::size_t count, std::string& error);

// Calls take for the payload of each response and resource record, in the
// archive's order; a record that is no WARC record, or is cut short, ends
// the reading with opened.error set.
void ReadWarc(PulledStream& stream, const MemberReading& reading, ContainerFacts& opened, const TakeMember& take);

}  // namespace wpcheck
