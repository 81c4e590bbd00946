// Each name is its length, in one byte below 255 or in 255 and four bytes,
// then its bytes. A piece takes names until the next would pass its 64 KiB;
// a longer name has a piece of its own, so every name begins within the
// first 64 KiB of its piece.
#include "platform/name_pieces.h"

#include <algorithm>

namespace platform {
namespace {

constexpr std::size_t kPieceSize = 65536;
constexpr std::size_t kMostPieces = 65536;
constexpr unsigned char kLongName = 255;

}  // namespace

std::uint32_t KeepName(NamePieces& names, std::string_view name) {
    std::size_t record = name.size() + (name.size() < kLongName ? 1 : 5);
    if (names.pieces.empty() || names.pieces.back().size() + record > kPieceSize) {
        if (names.pieces.size() == kMostPieces) return kNoRoom;
        names.pieces.emplace_back().reserve(std::max(record, kPieceSize));
    }
    std::string& piece = names.pieces.back();
    auto at = static_cast<std::uint32_t>(((names.pieces.size() - 1) << 16) | piece.size());
    if (name.size() < kLongName) {
        piece += static_cast<char>(name.size());
    } else {
        piece += static_cast<char>(kLongName);
        for (int i = 0; i < 4; ++i) piece += static_cast<char>((name.size() >> (8 * i)) & 0xFF);
    }
    piece.append(name);
    return at;
}

std::string_view NameAt(const NamePieces& names, std::uint32_t at) {
    std::string_view piece = names.pieces[at >> 16];
    piece.remove_prefix(at & 0xFFFF);
    std::size_t length = static_cast<unsigned char>(piece[0]);
    std::size_t start = 1;
    if (length == kLongName) {
        length = 0;
        for (int i = 0; i < 4; ++i) length |= std::size_t{static_cast<unsigned char>(piece[1 + i])} << (8 * i);
        start = 5;
    }
    return piece.substr(start, length);
}

}  // namespace platform
