/*
 * Checks the prefix library at three levels: the predicates that classify a decoded header, the
 * byte layout that the encode and decode functions and the default prefix builder keep, and the
 * loop detection over a chain of block offsets. Layout tests compare whole buffers, and output
 * buffers are filled with a marker value first so that a byte left unwritten shows up. The default
 * prefix is checked twice, against the fixture builder and against a literal table, so a mistake
 * shared by library and fixture would still be caught by the table.
 */
#include <gtest/gtest.h>

#include <map>

#include "shared/chain.h"
#include "shared/prefix.h"
#include "fixtures/fixture.h"

namespace {

// Sets the fields the predicates are tried with; the offset, minor version, key and reserved
// fields stay as default construction leaves them.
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
    // Differs from the accepted bytes FF 57 50 43 in its last letter only, so a comparison that
    // ignores case or stops after three bytes would fail the test.
    constexpr std::array<std::uint8_t, 4> kLowerC = {0xFF, 'W', 'P', 'c'};
    struct Case {
        const char* what;
        PrefixHeader header;
        // The expected answers. A document needs product 1 as well as file type 10: product 2 with
        // type 10 is still a WPCorp file but no document, while major version 1 changes nothing.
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
    // 16 bytes of header, 50 of index block, then packets of 8 and 2 bytes make 76. The check
    // stops the test early if the fixture itself lays the file out differently.
    ASSERT_EQ(expected.size(), 76u);

    DefaultDocumentPrefix prefix;
    // Wherever the expected byte is not FF, one that the builder forgets to write now differs.
    prefix.fill(0xFF);
    BuildDefaultDocumentPrefix(prefix);
    EXPECT_EQ(fixture::Bytes(prefix.begin(), prefix.end()), expected);
}

TEST(DefaultDocumentPrefixTest, IsTheSeventySixBytesOfTheMinimalDocument) {
    // The offsets follow from the layout: the first packet lies at 16 + 50 = 66 (42 hex), the
    // second at 66 + 8 = 74 (4A hex), and the document offset in the header is the total size, 76
    // (4C hex).
    const fixture::Bytes expected = {
        0xFF, 0x57, 0x50, 0x43, 0x4C, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // header
        0xFB, 0xFF, 0x05, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x00,  // record 0
        0x06, 0x00, 0x08, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00, 0x00,  // document flags, 8 bytes at 66
        0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x4A, 0x00, 0x00, 0x00,  // graphic image data, 2 bytes at 74
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // empty slot
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // empty slot
        0x08, 0x00, 0x7C, 0x00, 0x7B, 0x00, 0x00, 0x00,              // the standard document flags
        0x00, 0x00,                                                  // the image
    };
    ASSERT_EQ(expected.size(), 76u);
    DefaultDocumentPrefix prefix;
    prefix.fill(0xFF);
    BuildDefaultDocumentPrefix(prefix);
    EXPECT_EQ(fixture::Bytes(prefix.begin(), prefix.end()), expected);
}

TEST(PrefixHeaderTest, DecodesEachFieldFromItsOwnBytesAndEncodesItBack) {
    // No two neighbouring fields share a value, so a field read from the wrong place or in the
    // wrong byte order gives a wrong number: 78 56 34 82 must become 82345678 hex.
    const fixture::Bytes bytes = {0xFF, 0x57, 0x50, 0x43, 0x78, 0x56, 0x34, 0x82,
                                  0x02, 0x11, 0x05, 0x01, 0x34, 0x12, 0xCD, 0xAB};
    PrefixHeader header = DecodeHeader(bytes.data());
    EXPECT_TRUE(IsWPCorpFile(header));
    // The top bit is set, so the offset must come out as a negative 32-bit number.
    EXPECT_EQ(header.documentOffset, static_cast<std::int32_t>(0x82345678u));
    EXPECT_EQ(header.product, 2);
    EXPECT_EQ(header.fileType, 17);
    EXPECT_EQ(header.majorVersion, 5);
    EXPECT_EQ(header.minorVersion, 1);
    EXPECT_EQ(header.encryptionKey, 0x1234);
    EXPECT_EQ(header.reserved, 0xABCD);
    // AA occurs nowhere in the input, so a byte the encoder skips cannot match by chance.
    fixture::Bytes again(16, 0xAA);
    EncodeHeader(header, again.data());
    EXPECT_EQ(again, bytes);
}

TEST(IndexBlockTest, DecodesLittleEndianFieldsAndEncodesThemBack) {
    // A block is a 10-byte header and four 10-byte entries. Entry 3 thus starts at 10 + 3 * 10 =
    // 40, with its type at 40, length at 42 and offset at 46.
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

TEST(ChainTest, CountsTheBlocksBeforeTheChainLeadsBack) {
    using Chain = std::map<std::int32_t, std::int32_t>;  // block to next block; missing: the chain ends
    struct Case {
        const char* what;
        Chain chain;
        // The number of different blocks visited before one comes round again. In 16, 66, 116,
        // 166, 66 that is 4, although the loop itself holds only three blocks.
        std::int64_t blocks;
    } cases[] = {
        {"one block", {}, kChainEnds},
        {"straight", {{16, 66}, {66, 116}}, kChainEnds},
        {"to itself", {{16, 16}}, 1},
        {"back to the first", {{16, 66}, {66, 116}, {116, 16}}, 3},
        {"into a loop further on", {{16, 66}, {66, 116}, {116, 166}, {166, 66}}, 4},
        {"backwards then round", {{16, 900}, {900, 500}, {500, 100}, {100, 900}}, 4},
        {"negative offsets", {{16, -5}, {-5, -9}, {-9, -5}}, 3},
    };
    for (const Case& c : cases) {
        int reads = 0;
        // Stands in for reading a block from a file: false means that the chain ends at this
        // block, otherwise next receives the following offset.
        std::int64_t blocks = BlocksBeforeLoop(16, [&](std::int32_t at, std::int32_t& next) {
            ++reads;
            auto found = c.chain.find(at);
            if (found == c.chain.end()) return false;
            next = found->second;
            return true;
        });
        EXPECT_EQ(blocks, c.blocks) << c.what;
        // Holds the detector to a number of reads that grows linearly with the chain: 20 at most
        // for the case with four links.
        EXPECT_LE(reads, 4 * (static_cast<int>(c.chain.size()) + 1)) << c.what;
    }
}

}  // namespace
