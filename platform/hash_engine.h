// What each host gives the one hashing loop: its own digests, started for
// the names asked for, fed the bytes in order and finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::host {

// Whether the host computes digests at all, and which names it knows.
bool ComputesDigests();
bool KnowsDigest(std::string_view name);

// The host's running digests, one a name asked for; what they hold is the
// host's own.
struct Digests;
// Null with error set when they cannot be started.
Digests* StartDigests(const std::vector<std::string>& names, std::string& error);
void AddToDigests(Digests& digests, const std::uint8_t* bytes, std::size_t count);
// Each digest in lower-case hexadecimal, in the order of the names.
std::vector<std::string> FinishDigests(Digests& digests);
void DropDigests(Digests* digests);

inline std::string HexDigest(const std::uint8_t* bytes, std::size_t count) {
    std::string hex;
    hex.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        hex += "0123456789abcdef"[bytes[i] >> 4];
        hex += "0123456789abcdef"[bytes[i] & 0xF];
    }
    return hex;
}

}  // namespace platform::host
