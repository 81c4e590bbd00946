// The prefix that begins every file of the WordPerfect 5.0 family: a 16-byte
// header, then a chain of 50-byte index blocks whose entries point to typed
// data packets. Records are decoded and encoded field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"

constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kIndexBlockSize = 50;
constexpr std::size_t kIndexEntrySize = 10;
constexpr int kEntriesPerBlock = 4;
constexpr std::int32_t kFirstBlockOffset = 16;

constexpr std::array<std::uint8_t, 4> kSignature = {0xFF, 'W', 'P', 'C'};

constexpr std::uint8_t kProductWordPerfect = 1;
constexpr std::uint8_t kFileTypeDocument = 10;
constexpr std::uint8_t kFileTypePrinterResource = 16;
constexpr std::uint8_t kFileTypeSetup = 17;

// Packet types that the programs treat in a way of their own.
constexpr std::uint16_t kPacketEndOfPrefix = 0;
constexpr std::uint16_t kPacketDocumentSummary = 1;
constexpr std::uint16_t kPacketDocumentDefaults = 3;
constexpr std::uint16_t kPacketDocumentFlags = 6;
constexpr std::uint16_t kPacketFontNamePool = 7;
constexpr std::uint16_t kPacketGraphicImageData = 8;
constexpr std::uint16_t kPacketFormatterHashTable = 9;
constexpr std::uint16_t kPacketFontsUsed = 10;
constexpr std::uint16_t kPacketPrinterInformation = 12;
constexpr std::uint16_t kPacketFirstStyle = 0x0100;
constexpr std::uint16_t kPacketLastStyle = 0x01FF;
constexpr std::uint16_t kPacketFirstFontTable = 0x0200;
constexpr std::uint16_t kPacketLastFontTable = 0x02FF;
constexpr std::uint16_t kIndexBlockType = 0xFFFB;
constexpr std::uint16_t kPacketDeleted = 0xFFFF;

struct PrefixHeader {
    std::array<std::uint8_t, 4> signature{};
    std::int32_t documentOffset = 0;
    std::uint8_t product = 0;
    std::uint8_t fileType = 0;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint16_t encryptionKey = 0;
    std::uint16_t reserved = 0;
};

struct IndexBlockHeader {
    std::uint16_t blockType = 0;
    std::uint16_t indexCount = 0;
    std::uint16_t blockSize = 0;
    std::int32_t nextBlockOffset = 0;
};

struct PacketIndexEntry {
    std::uint16_t packetType = 0;
    std::int32_t packetLength = 0;
    std::int32_t packetOffset = 0;
};

// Record 0 is the header; the packet entries are records 1 to 4, kept here
// as entries[0] to entries[3].
struct IndexBlock {
    IndexBlockHeader header;
    std::array<PacketIndexEntry, kEntriesPerBlock> entries;
};

PrefixHeader DecodeHeader(const std::uint8_t* bytes);
void EncodeHeader(const PrefixHeader& header, std::uint8_t* bytes);
PacketIndexEntry DecodeEntry(const std::uint8_t* bytes);
void EncodeEntry(const PacketIndexEntry& entry, std::uint8_t* bytes);
IndexBlock DecodeIndexBlock(const std::uint8_t* bytes);
void EncodeIndexBlock(const IndexBlock& block, std::uint8_t* bytes);

// Reads the 50 bytes of one index block at the file's position (guarded: a
// block that the file cuts short ends the run with error 100).
IndexBlock ReadIndexBlock(platform::ByteFile& file);
// Reads the block at an offset for a look down the chain; false when the
// file cuts it short, which is no failure here.
bool PeekIndexBlock(platform::ByteFile& file, std::int32_t offset, IndexBlock& block);

bool IsWPCorpFile(PrefixHeader header);
bool IsDocumentFile(PrefixHeader header);
bool IsSetupFile(PrefixHeader header);
bool IsPrinterResourceFile(PrefixHeader header);

// The minimal document prefix: one block holding the document flags and a
// two-byte graphic image data packet.
constexpr std::size_t kDefaultDocumentPrefixSize = 76;
using DefaultDocumentPrefix = std::array<std::uint8_t, kDefaultDocumentPrefixSize>;
constexpr std::size_t kDefaultFlagsEntryAt = 26;
constexpr std::size_t kStandardDocumentFlagsAt = 66;
constexpr std::size_t kStandardDocumentFlagsSize = 8;

void BuildDefaultDocumentPrefix(DefaultDocumentPrefix& prefix);

// A chain that leads back to a block already read is cut there. How many
// blocks it leads through before that is found in constant memory (Brent's
// cycle search), following the chain again as needed: nextOf(offset, next)
// reads the block at offset and gives its next-block offset, or false when
// the chain ends at that block. kChainEnds when it never leads back.
constexpr std::int64_t kChainEnds = -1;

template <typename NextOf>
std::int64_t BlocksBeforeLoop(std::int32_t first, NextOf nextOf) {
    std::int32_t tortoise = first;
    std::int32_t hare = 0;
    if (!nextOf(first, hare)) return kChainEnds;
    std::int64_t power = 1;
    std::int64_t length = 1;  // of the loop, once found
    while (tortoise != hare) {
        if (power == length) {
            tortoise = hare;
            power *= 2;
            length = 0;
        }
        if (!nextOf(hare, hare)) return kChainEnds;
        ++length;
    }
    // The first block of the loop: two walkers a loop's length apart meet there.
    tortoise = hare = first;
    for (std::int64_t i = 0; i < length; ++i) nextOf(hare, hare);
    std::int64_t lead = 0;
    while (tortoise != hare) {
        nextOf(tortoise, tortoise);
        nextOf(hare, hare);
        ++lead;
    }
    return lead + length;
}

// ---- A rebuilt prefix, as KELDOR writes it ----

// The walk stops once this many entries are kept.
constexpr std::size_t kKeptEntryLimit = 1000;
// Packet data is copied in pieces of at most this many bytes.
constexpr std::size_t kCopyBufferSize = 35000;

// A packet entry that the rebuilt prefix keeps, and the data written for it.
struct KeptEntry {
    PacketIndexEntry entry;
    std::int64_t dataSize = 0;    // a graphic image's actual length, or packetLength
    bool standardFlags = false;   // data is StandardDocumentFlags, not input bytes
};

// Fields of the output are 32-bit; the sums behind them are kept wider and
// wrap when stored, as 32-bit arithmetic would.
std::int32_t Wrapped(std::int64_t value);

// The data a document's graphic image entry carries: up to the document
// text; an entry that starts behind the text keeps its own length.
std::int64_t GraphicImageDataSize(PacketIndexEntry entry, std::int32_t documentOffset);

// The document offset of a rebuilt prefix of blockCount blocks.
std::int32_t RebuiltDocumentOffset(std::size_t blockCount, std::int64_t dataLength);

// Points the four entries of a rebuilt block at their data, which lies
// behind the block one after another. at is where the block lies, and comes
// back as where the next one does; the last block leads nowhere.
void LayOutRebuiltBlock(const KeptEntry* group, bool last, std::int64_t& at, IndexBlock& block);
