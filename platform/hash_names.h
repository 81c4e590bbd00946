// What every host's hashing shares: the piece read at a time, and how a
// digest is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::tree {

// Pieces of a file hashed at a time: a quarter of a MiB on each thread.
constexpr std::size_t kHashPiece = 256 * 1024;

inline std::string HexDigest(const std::uint8_t* bytes, std::size_t count) {
    std::string hex;
    hex.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        hex += "0123456789abcdef"[bytes[i] >> 4];
        hex += "0123456789abcdef"[bytes[i] & 0xF];
    }
    return hex;
}

}  // namespace platform::tree
