#include "tests/fixture.h"

#include "shared/bytes.h"

namespace fixture {

namespace {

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
            dataAt += packet.data.size();
        }
        bool last = b + 1 == file.blocks.size();
        block.header = {described.blockType, described.indexCount, described.blockSize,
                        described.next.value_or(last ? 0 : static_cast<std::int32_t>(dataAt))};
        Grow(bytes, blockAt + kIndexBlockSize);
        EncodeIndexBlock(block, bytes.data() + blockAt);
        for (const Packet& packet : described.packets) bytes.insert(bytes.end(), packet.data.begin(), packet.data.end());
    }
    bytes.insert(bytes.end(), file.text.begin(), file.text.end());
    return bytes;
}

Bytes Pattern(std::size_t count, std::uint8_t seed) {
    Bytes bytes(count);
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
