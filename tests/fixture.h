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

// A printer resource file, as far as the font lister reads it: the start
// block's fields, the printer name block, the section table at the font base,
// and font lists, each an entry table header, its entries, a list descriptor
// and the list.
struct SectionPair {
    std::uint16_t sectionOffset = 0xFFFF;  // 0xFFFF: not in use
    std::uint16_t sectionLength = 0;
};

struct FontList {
    std::uint32_t at = 0;            // where the entry table header lies
    std::uint16_t entrySize = 0;
    std::uint8_t entryCount = 0;
    std::uint16_t listOffset = 28;   // from the descriptor: right behind it
    std::vector<std::string> fonts;  // stored as length byte and characters
    Bytes extra;                     // raw list bytes behind the fonts
    std::optional<std::uint16_t> listSize;  // when it is not the bytes above
};

struct PrinterResourceFile {
    std::uint8_t product = kProductWordPerfect;
    std::uint8_t fileType = kFileTypePrinterResource;
    std::uint16_t word20 = 0xFFFF;  // bytes 20 and 23 of the file
    std::uint16_t word22 = 0;
    std::uint16_t firstSpan = 100;  // the font base is 46 + both spans + 1
    std::uint16_t secondSpan = 3;
    std::uint16_t printerNameOffset = 18;  // the name block lies at 46 + this
    std::optional<std::uint16_t> printerNameSize;  // when it is not the block's size
    Bytes nameBlock;
    std::array<SectionPair, 4> sections;
    std::vector<FontList> lists;
};

Bytes Build(const PrinterResourceFile& file);
std::uint32_t FontBase(const PrinterResourceFile& file);
// A name block as stored: the length byte, then the characters.
Bytes NameBlock(std::string_view name);

// Where the prefix ends: the header, the blocks and their data.
std::int32_t PrefixEnd(const PrefixFile& file);

// Data that shows where it came from: count bytes counting up from seed.
Bytes Pattern(std::size_t count, std::uint8_t seed);
Bytes TextBytes(std::string_view text);
Bytes Concat(const Bytes& a, const Bytes& b);

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value);
void PutI32(Bytes& bytes, std::size_t offset, std::int32_t value);

}  // namespace fixture
