// The prefix that begins every file of the WordPerfect 5.0 family: a 16-byte
// header, then a chain of 50-byte index blocks whose entries point to typed
// data packets. Records are decoded and encoded field by field.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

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
constexpr std::uint8_t kFileTypePrinterResourceAll = 19;  // the printers of a set, in one file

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
