#include <gtest/gtest.h>

#include "shared/prefix.h"
#include "tests/fixture.h"

namespace {

PrefixHeader Header(std::array<std::uint8_t, 4> signature, std::uint8_t product, std::uint8_t fileType,
                    std::uint8_t majorVersion = 0) {
    PrefixHeader header;
    header.signature = signature;
    header.product = product;
    header.fileType = fileType;
    header.majorVersion = majorVersion;
    return header;
}

TEST(IdentificationTest, TestsSignatureProductAndFileType) {
    constexpr std::array<std::uint8_t, 4> kLowerC = {0xFF, 'W', 'P', 'c'};
    struct Case {
        const char* what;
        PrefixHeader header;
        bool wpcorp, document, setup, printer;
    } cases[] = {
        {"product 2 document", Header(kSignature, 2, 10), true, false, false, false},
        {"major version 1", Header(kSignature, 1, 10, 1), true, true, false, false},
        {"lower-case c", Header(kLowerC, 1, 10), false, false, false, false},
        {"printer resource", Header(kSignature, 1, 16), true, false, false, true},
        {"setup", Header(kSignature, 1, 17), true, false, true, false},
        {"document", Header(kSignature, 1, 10), true, true, false, false},
        {"other file type", Header(kSignature, 1, 11), true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsWPCorpFile(c.header), c.wpcorp);
        EXPECT_EQ(IsDocumentFile(c.header), c.document);
        EXPECT_EQ(IsSetupFile(c.header), c.setup);
        EXPECT_EQ(IsPrinterResourceFile(c.header), c.printer);
    }
}

TEST(DefaultDocumentPrefixTest, FillsEveryByteWhateverTheBufferHeld) {
    // The same prefix, described as a file: one block with the flags and a
    // two-byte graphic image.
    fixture::PrefixFile described;
    described.blocks = {{.packets = {{.type = 6, .data = {0x08, 0x00, 0x7C, 0x00, 0x7B, 0x00, 0x00, 0x00}},
                                     {.type = 8, .data = {0x00, 0x00}}}}};
    fixture::Bytes expected = fixture::Build(described);
    ASSERT_EQ(expected.size(), 76u);

    DefaultDocumentPrefix prefix;
    prefix.fill(0xFF);
    BuildDefaultDocumentPrefix(prefix);
    EXPECT_EQ(fixture::Bytes(prefix.begin(), prefix.end()), expected);
}

TEST(IndexBlockTest, DecodesLittleEndianFieldsAndEncodesThemBack) {
    fixture::Bytes bytes(50, 0);
    fixture::PutU16(bytes, 0, 0xFFFB);
    fixture::PutI32(bytes, 6, -2);
    fixture::PutU16(bytes, 40, 0x0205);
    fixture::PutI32(bytes, 42, 0x01020304);
    fixture::PutI32(bytes, 46, 500);
    IndexBlock block = DecodeIndexBlock(bytes.data());
    EXPECT_EQ(block.header.blockType, 0xFFFB);
    EXPECT_EQ(block.header.nextBlockOffset, -2);
    EXPECT_EQ(block.entries[3].packetType, 0x0205);
    EXPECT_EQ(block.entries[3].packetLength, 0x01020304);
    EXPECT_EQ(block.entries[3].packetOffset, 500);
    fixture::Bytes again(50, 0xAA);
    EncodeIndexBlock(block, again.data());
    EXPECT_EQ(again, bytes);
}

TEST(VisitedBlocksTest, TellsABlockSeenBeforeInAnyOrder) {
    VisitedBlocks visited;
    for (std::int32_t offset : {16, 500, 66, 9000, -5}) EXPECT_TRUE(MarkBlockVisited(visited, offset)) << offset;
    for (std::int32_t offset : {16, 500, 66, 9000, -5}) EXPECT_FALSE(MarkBlockVisited(visited, offset)) << offset;
    EXPECT_TRUE(MarkBlockVisited(visited, 67));
}

}  // namespace
