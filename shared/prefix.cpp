/*
 * Converts headers, entries and index blocks between packed file bytes and structs, recognizes
 * files by signature, product and type, and builds a minimal document prefix. The decoders and
 * encoders use the same offsets, so a record decoded and encoded again gives the same bytes. They
 * trust the caller for buffers of full size: 16 bytes for a header, 50 for a block, 10 for an
 * entry.
 */
#include "shared/prefix.h"

#include <algorithm>

#include "shared/bytes.h"
#include "shared/text.h"

PrefixHeader DecodeHeader(const std::uint8_t* bytes) {
    PrefixHeader header;
    std::copy_n(bytes, 4, header.signature.begin());
    header.documentOffset = ReadI32(bytes, 4);
    header.product = bytes[8];
    header.fileType = bytes[9];
    header.majorVersion = bytes[10];
    header.minorVersion = bytes[11];
    header.encryptionKey = ReadU16(bytes, 12);
    header.reserved = ReadU16(bytes, 14);
    return header;
}

void EncodeHeader(const PrefixHeader& header, std::uint8_t* bytes) {
    std::copy(header.signature.begin(), header.signature.end(), bytes);
    WriteI32(bytes, 4, header.documentOffset);
    bytes[8] = header.product;
    bytes[9] = header.fileType;
    bytes[10] = header.majorVersion;
    bytes[11] = header.minorVersion;
    WriteU16(bytes, 12, header.encryptionKey);
    WriteU16(bytes, 14, header.reserved);
}

PacketIndexEntry DecodeEntry(const std::uint8_t* bytes) {
    // The fields lie packed at 0, 2 and 6, with no gap after the 16-bit type. The struct may have
    // padding there, so copying the ten bytes straight into it would not do.
    return {ReadU16(bytes, 0), ReadI32(bytes, 2), ReadI32(bytes, 6)};
}

void EncodeEntry(const PacketIndexEntry& entry, std::uint8_t* bytes) {
    WriteU16(bytes, 0, entry.packetType);
    WriteI32(bytes, 2, entry.packetLength);
    WriteI32(bytes, 6, entry.packetOffset);
}

IndexBlock DecodeIndexBlock(const std::uint8_t* bytes) {
    IndexBlock block;
    block.header = {ReadU16(bytes, 0), ReadU16(bytes, 2), ReadU16(bytes, 4), ReadI32(bytes, 6)};
    for (int n = 0; n < kEntriesPerBlock; ++n) {
        // The block header fills the first ten-byte record, hence n + 1: entries[0] is read from
        // byte 10 and entries[3] from byte 40, ending exactly at byte 50.
        block.entries[static_cast<std::size_t>(n)] = DecodeEntry(bytes + kIndexEntrySize * static_cast<std::size_t>(n + 1));
    }
    return block;
}

void EncodeIndexBlock(const IndexBlock& block, std::uint8_t* bytes) {
    WriteU16(bytes, 0, block.header.blockType);
    WriteU16(bytes, 2, block.header.indexCount);
    WriteU16(bytes, 4, block.header.blockSize);
    WriteI32(bytes, 6, block.header.nextBlockOffset);
    for (int n = 0; n < kEntriesPerBlock; ++n) {
        EncodeEntry(block.entries[static_cast<std::size_t>(n)], bytes + kIndexEntrySize * static_cast<std::size_t>(n + 1));
    }
}

bool IsWPCorpFile(PrefixHeader header) { return BytesEqual(header.signature.data(), kSignature.data(), 4); }

namespace {
// The signature alone only shows the family; product and file type must match too, as type codes
// are compared only for WordPerfect's own product code.
bool IsWordPerfectFileOfType(const PrefixHeader& header, std::uint8_t fileType) {
    return IsWPCorpFile(header) && header.product == kProductWordPerfect && header.fileType == fileType;
}
}  // namespace

bool IsDocumentFile(PrefixHeader header) { return IsWordPerfectFileOfType(header, kFileTypeDocument); }
bool IsSetupFile(PrefixHeader header) { return IsWordPerfectFileOfType(header, kFileTypeSetup); }
bool IsPrinterResourceFile(PrefixHeader header) {
    return IsWordPerfectFileOfType(header, kFileTypePrinterResource);
}

void BuildDefaultDocumentPrefix(DefaultDocumentPrefix& prefix) {
    PrefixHeader header;
    header.signature = kSignature;
    // The document text would start right behind the prefix: 16 bytes of header, 50 of index
    // block, 8 of flags and 2 of image data make 76.
    header.documentOffset = static_cast<std::int32_t>(kDefaultDocumentPrefixSize);
    header.product = kProductWordPerfect;
    header.fileType = kFileTypeDocument;
    EncodeHeader(header, prefix.data());

    IndexBlock block;
    // The count of 5 takes in the header record along with the four entries. The next-block offset
    // of 0 makes this the only block.
    block.header = {kIndexBlockType, 5, static_cast<std::uint16_t>(kIndexBlockSize), 0};
    block.entries[0] = {kPacketDocumentFlags, static_cast<std::int32_t>(kStandardDocumentFlagsSize),
                        static_cast<std::int32_t>(kStandardDocumentFlagsAt)};
    // The image data follows the flags, 66 + 8 = 74, and its two bytes reach the end at 76.
    // entries[2] and entries[3] keep type 0, which marks the end of the prefix.
    block.entries[1] = {kPacketGraphicImageData, 2, 74};
    EncodeIndexBlock(block, prefix.data() + kHeaderSize);

    // StandardDocumentFlags as words 8, 124, 123, 0, then the two bytes of
    // the graphic image data.
    std::fill(prefix.begin() + kStandardDocumentFlagsAt, prefix.end(), 0);
    // The fill before this has zeroed everything from byte 66 on, so the fourth word and the image
    // data need no writes of their own.
    WriteU16(prefix.data(), kStandardDocumentFlagsAt, 8);
    WriteU16(prefix.data(), kStandardDocumentFlagsAt + 2, 124);
    WriteU16(prefix.data(), kStandardDocumentFlagsAt + 4, 123);
}
