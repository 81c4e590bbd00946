/*
 * Turns descriptions of prefix files and printer resource files into bytes for the tests. A prefix
 * file is laid out front to back: header, then each index block followed by its packets' data,
 * then the text. Offsets, lengths and links are worked out from that layout unless the description
 * sets its own, which lets a test build a file that contradicts itself. The printer resource form
 * starts from an empty prefix file and writes its fields into it by offset.
 */
#include "tests/fixture.h"

#include <algorithm>

#include "shared/bytes.h"

namespace fixture {

namespace {

// Only ever lengthens, filling with zeros, so fields can be written in any order and gaps read as
// 0.
void Grow(Bytes& bytes, std::size_t size) {
    if (bytes.size() < size) bytes.resize(size, 0);
}

}  // namespace

void PutU16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
    Grow(bytes, offset + 2);
    WriteU16(bytes.data(), offset, value);
}

void PutI32(Bytes& bytes, std::size_t offset, std::int32_t value) {
    Grow(bytes, offset + 4);
    WriteI32(bytes.data(), offset, value);
}

std::int32_t PrefixEnd(const PrefixFile& file) {
    std::size_t position = kHeaderSize;
    for (const Block& block : file.blocks) {
        position += kIndexBlockSize;
        // Counts the bytes really held; a packet's length override changes nothing here.
        for (const Packet& packet : block.packets) position += packet.data.size();
    }
    return static_cast<std::int32_t>(position);
}

Bytes Build(const PrefixFile& file) {
    Bytes bytes(kHeaderSize, 0);
    PrefixHeader header;
    header.signature = file.signature;
    header.documentOffset = file.documentOffset.value_or(PrefixEnd(file));
    header.product = file.product;
    header.fileType = file.fileType;
    header.majorVersion = file.majorVersion;
    header.minorVersion = file.minorVersion;
    header.encryptionKey = file.encryptionKey;
    header.reserved = file.reserved;
    EncodeHeader(header, bytes.data());

    for (std::size_t b = 0; b < file.blocks.size(); ++b) {
        const Block& described = file.blocks[b];
        std::size_t blockAt = bytes.size();
        std::size_t dataAt = blockAt + kIndexBlockSize;
        IndexBlock block;
        for (std::size_t p = 0; p < described.packets.size(); ++p) {
            const Packet& packet = described.packets[p];
            block.entries[p] = {packet.type,
                                packet.length.value_or(static_cast<std::int32_t>(packet.data.size())),
                                packet.offset.value_or(static_cast<std::int32_t>(dataAt))};
            // An override moves no data: after 20000 bytes at 66, dataAt is 20066 whatever length
            // or offset the entry states.
            dataAt += packet.data.size();
        }
        bool last = b + 1 == file.blocks.size();
        // After the loop dataAt is where the next block will start, so it is the default link; the
        // last block gets 0.
        block.header = {described.blockType, described.indexCount, described.blockSize,
                        described.next.value_or(last ? 0 : static_cast<std::int32_t>(dataAt))};
        Grow(bytes, blockAt + kIndexBlockSize);
        EncodeIndexBlock(block, bytes.data() + blockAt);
        // Appended in the order in which dataAt was counted, so that the default offsets above
        // hold.
        for (const Packet& packet : described.packets) bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
    }
    bytes.insert(bytes.end(), file.text.begin(), file.text.end());
    return bytes;
}

std::uint32_t FontBase(const PrinterResourceFile& file) {
    // Spans of 10 and 5 give 62.
    return 46u + file.firstSpan + file.secondSpan + 1u;
}

Bytes NameBlock(std::string_view name) {
    Bytes block(name.size() + 1);
    // One byte holds the length, so a name has at most 255 characters.
    block[0] = static_cast<std::uint8_t>(name.size());
    std::copy(name.begin(), name.end(), block.begin() + 1);
    return block;
}

namespace {

void PutBytes(Bytes& bytes, std::size_t offset, const Bytes& data) {
    Grow(bytes, offset + data.size());
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

Bytes Build(const PrinterResourceFile& file) {
    PrefixFile prefix;
    prefix.product = file.product;
    prefix.fileType = file.fileType;
    Bytes bytes = Build(prefix);
    Grow(bytes, 64);
    PutU16(bytes, 20, file.word20);
    PutU16(bytes, 22, file.word22);
    PutU16(bytes, 46, file.firstSpan);
    PutU16(bytes, 58, file.printerNameOffset);
    PutU16(bytes, 60, file.printerNameSize.value_or(static_cast<std::uint16_t>(file.nameBlock.size())));
    PutU16(bytes, 62, file.secondSpan);
    // Written after the fixed words, which end at 64, so an offset below 18 places the name among
    // them.
    PutBytes(bytes, 46u + file.printerNameOffset, file.nameBlock);

    std::uint32_t fontBase = FontBase(file);
    for (std::size_t p = 0; p < file.sections.size(); ++p) {
        PutU16(bytes, fontBase + 4 * p, file.sections[p].sectionOffset);
        PutU16(bytes, fontBase + 4 * p + 2, file.sections[p].sectionLength);
    }
    for (const FontList& list : file.lists) {
        PutU16(bytes, list.at + 2, list.entrySize);
        // The word just written reaches only to list.at + 4, one byte short of the count.
        Grow(bytes, list.at + 5);
        bytes[list.at + 4] = list.entryCount;
        // Six bytes come first, then the entries: three of ten bytes put the descriptor at list.at
        // + 36.
        std::size_t descriptor = list.at + 6 + std::size_t{list.entryCount} * list.entrySize;
        Bytes entries(std::size_t{list.entryCount} * list.entrySize, 0xEE);
        PutBytes(bytes, list.at + 6, entries);
        Bytes names;
        for (const std::string& font : list.fonts) {
            Bytes entry = NameBlock(font);
            names.insert(names.end(), entry.begin(), entry.end());
        }
        names.insert(names.end(), list.extra.begin(), list.extra.end());
        PutBytes(bytes, descriptor, Bytes(24, 0xDD));
        PutU16(bytes, descriptor + 24, list.listOffset);
        PutU16(bytes, descriptor + 26, list.listSize.value_or(static_cast<std::uint16_t>(names.size())));
        // listOffset counts from the descriptor, whose filler and two words take 28 bytes; names
        // at a smaller offset overwrite part of it.
        PutBytes(bytes, descriptor + list.listOffset, names);
    }
    return bytes;
}

Bytes Pattern(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
    // Wraps at 256: four bytes from seed 254 are 254, 255, 0, 1.
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i);
    return bytes;
}

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Concat(const Bytes& a, const Bytes& b) {
    Bytes joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return joined;
}

}  // namespace fixture
