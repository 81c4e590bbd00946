// A member read from a stream (an archive's entry, a web archive's record,
// a file compressed alone), handed on with its bytes to read at any offset:
// pulled only as far as it is read, its first megabyte kept in memory and
// the rest in a scratch file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "wpcheck/member.h"

namespace wpcheck {

// Bytes of a stream, in order: up to count more, 0 at its end or on a
// failure (then error is set).
using Pull = std::function<std::size_t(std::uint8_t* into, std::size_t count, std::string& error)>;

// Pieces of this size are pulled and read at a time.
constexpr std::size_t kPiece = 64 * 1024;

// Hands a member read from a stream to take. Its size is the one its
// container gives (sizeKnown), or, where none does, learnt by pulling it to
// its end, up to 64 MiB; past that it is skipped, so that a small bomb
// fills no disk. Its digests are computed as its bytes are pulled, and its
// bytes past the first MiB kept as far as the scratch budget goes; a read of
// bytes that were not kept sets the member's limit.
void TakePulled(Member& member, const Pull& pull, bool sizeKnown, const MemberReading& reading, const TakeMember& take);

}  // namespace wpcheck
