// The readers of each kind of container, for the opening of containers
// alone: each sets what the container is, how far it got and whether its
// format was made out, and hands on its members in order.
#pragma once

#include <cstdint>

#include "wpcheck/facts.h"
#include "wpcheck/member.h"
#include "wpcheck/source.h"

namespace wpcheck {

// Archives, and compressed files (compressed set): what they hold, a web
// archive or a file compressed alone too.
void ReadArchive(bool compressed, std::uint64_t size, const ByteSource& read, const MemberReading& reading,
                 ContainerFacts& opened, const TakeMember& take);
void ReadDiskImage(std::uint64_t size, const ByteSource& read, const MemberReading& reading, ContainerFacts& opened,
                   const TakeMember& take);

}  // namespace wpcheck
