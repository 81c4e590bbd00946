// Names kept one after another in pieces of 64 KiB that never move, so that
// a folder of a million names costs about the bytes of its names: no string
// of its own for each, and no copying as the pieces grow.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct NamePieces {
    std::vector<std::string> pieces;
};

// Where a kept name lies: its piece times 65536, and its place in the piece.
constexpr std::uint32_t kNoRoom = UINT32_MAX;

// Keeps a name and gives where it lies; kNoRoom once the pieces hold 4 GiB.
std::uint32_t KeepName(NamePieces& names, std::string_view name);
std::string_view NameAt(const NamePieces& names, std::uint32_t at);

}  // namespace platform
