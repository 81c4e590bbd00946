// Builds WordPerfect prefix files from a readable description: header fields,
// index blocks of entries, the packet data behind each block, document text.
// Blocks are laid out one behind the other's data, as a well-formed file has
// them; any field can be given explicitly to describe a broken file.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/prefix.h"

namespace fixture {

using Bytes = std::vector<std::uint8_t>;

struct Packet {
    std::uint16_t type = 0;
    Bytes data;                            // laid out behind the packet's block
    std::optional<std::int32_t> length;    // packetLength, when it is not data.size()
    std::optional<std::int32_t> offset;    // packetOffset, when it is not where data lies
};

struct Block {
    std::vector<Packet> packets;            // up to four; the slots left are all zero
    std::optional<std::int32_t> next;       // nextBlockOffset, when not the next block's
    std::uint16_t blockType = kIndexBlockType;
    std::uint16_t indexCount = 5;
    std::uint16_t blockSize = 50;
};

struct PrefixFile {
    std::array<std::uint8_t, 4> signature = kSignature;
    std::uint8_t product = kProductWordPerfect;
    std::uint8_t fileType = kFileTypeDocument;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint16_t encryptionKey = 0;
    std::uint16_t reserved = 0;
    std::optional<std::int32_t> documentOffset;  // when it is not the end of the prefix
    std::vector<Block> blocks;
    Bytes text;                                  // behind the prefix
};

Bytes Build(const PrefixFile& file);

// Where the prefix ends: the header, the blocks and their data.
std::int32_t PrefixEnd(const PrefixFile& file);

// Data that shows where it came from: count bytes counting up from seed.
Bytes Pattern(std::size_t count, std::uint8_t seed);
Bytes TextBytes(std::string_view text);
Bytes Concat(const Bytes& a, const Bytes& b);

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutI32(Bytes& bytes, std::size_t offset, std::int32_t value);

}  // namespace fixture
