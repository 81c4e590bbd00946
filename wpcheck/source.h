// How wpcheck reads the bytes of one file: a function that reads up to
// count bytes at an offset and tells how many came.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace wpcheck {

using ByteSource = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;

}  // namespace wpcheck
