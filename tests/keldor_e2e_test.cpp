// KELDOR end to end: the rebuilt prefix byte for byte, the messages of its
// failures, and what each run leaves on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::Packet;
using fixture::Pattern;
using fixture::PrefixFile;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// Gives KELDOR constructed prefix files and compares the output file, the error stream and the
// exit code with what is expected. Successful runs are described by a second PrefixFile built with
// the same fixture, so that one comparison covers header, block records, packet data and text
// together. InBlocks and KindOfType help to turn a list of surviving packets into such a
// description. The failure cases check instead how much of the output had been written when the
// run ended. Tests share constant data only and work in temporary folders of their own, so their
// order does not matter.
const std::string kBanner = testing_support::Banner("KELDOR -- Version 2");
const std::string kDone = kBanner + Lines({"DONE"});
// What the type 6 packet of a document holds in the output unless F or D asks for the actual
// flags. It is 8 bytes long whatever the input held, so a longer packet shrinks and the data
// behind it moves up.
const Bytes kStandardFlags = {0x08, 0x00, 0x7C, 0x00, 0x7B, 0x00, 0x00, 0x00};

RunResult Keldor(const TempDir& dir, const std::vector<std::string>& arguments) {
    return testing_support::Run(KELDOR_PATH, arguments, dir.path);
}

// ---- One block: summary, flags, a graphic image and the hash table ----

const Bytes kSummary = Pattern(100, 1);
const Bytes kImage = Pattern(300, 50);
const Bytes kHashTable = Pattern(400, 7);
const Bytes kText = fixture::TextBytes("The document text.");

// One block: summary (100 bytes), flags (8), a graphic image whose entry says
// 2 bytes at offset 600, and the hash table (400); the text begins at 900.
Bytes ImageAndHashTable() {
    PrefixFile file;
    // The header, the block and the packets that have data end at 574 (16 + 50 + 100 + 8 + 400).
    // The text field is laid out from there, so it has to supply all bytes up to the 900 stated
    // here.
    file.documentOffset = 900;
    file.blocks = {{.packets = {{.type = 1, .data = kSummary},
                                {.type = 6, .data = Pattern(8, 200)},
                                {.type = 8, .length = 2, .offset = 600},
                                {.type = 9, .data = kHashTable}}}};
    // The 26 filler bytes lead from 574 to 600, where the image's entry points, and the 300 bytes
    // of the image reach 900. The filler belongs to no packet and must not appear in the output.
    file.text = fixture::Concat(Pattern(26, 0xE0), fixture::Concat(kImage, kText));
    Bytes bytes = fixture::Build(file);
    EXPECT_EQ(bytes.size(), 900 + kText.size());
    return bytes;
}

TEST(KeldorImageAndHashTableTest, WithoutOptions) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", ImageAndHashTable());
    RunResult run = Keldor(dir, {"IN.DOC", "OUT.DOC"});
    EXPECT_EQ(run.err, kDone);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 0);

    PrefixFile expected;
    // The data closes up behind the block: the summary ends at 166, the flags at 174 and the image
    // at 474. The image's entry still says 2 although all 300 bytes are copied, because the stored
    // length is passed on as it was. The slot of the dropped hash table becomes an entry of type 0
    // whose offset is the end of the data, not zero.
    expected.blocks = {{.packets = {{.type = 1, .data = kSummary},
                                    {.type = 6, .data = kStandardFlags},
                                    {.type = 8, .data = kImage, .length = 2},
                                    {.type = 0}}}};
    expected.text = kText;
    ASSERT_EQ(fixture::PrefixEnd(expected), 474);
    Bytes out = ReadFile(dir / "OUT.DOC");
    EXPECT_EQ(out, fixture::Build(expected));
    // The new document offset, the block's next-block offset and where
    // each of its four packets now begins.
    EXPECT_EQ(fixture::I32At(out, 4), 474);
    EXPECT_EQ(fixture::I32At(out, 16 + 6), 0);
    EXPECT_EQ(fixture::I32At(out, 26 + 6), 66);
    EXPECT_EQ(fixture::I32At(out, 36 + 6), 166);
    EXPECT_EQ(fixture::I32At(out, 46 + 6), 174);
    EXPECT_EQ(fixture::I32At(out, 56 + 6), 474);
}

TEST(KeldorImageAndHashTableTest, WithHashTableKept) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", ImageAndHashTable());
    RunResult run = Keldor(dir, {"IN.DOC", "OUT.DOC", "H"});
    EXPECT_EQ(run.err, kDone);
    EXPECT_EQ(run.exitCode, 0);

    PrefixFile expected;
    // The hash table begins at 474, where the image ends, and its 400 bytes move the text to 874.
    // The flags are still the standard ones, for H has no effect on them.
    expected.blocks = {{.packets = {{.type = 1, .data = kSummary},
                                    {.type = 6, .data = kStandardFlags},
                                    {.type = 8, .data = kImage, .length = 2},
                                    {.type = 9, .data = kHashTable}}}};
    expected.text = kText;
    ASSERT_EQ(fixture::PrefixEnd(expected), 874);
    Bytes out = ReadFile(dir / "OUT.DOC");
    EXPECT_EQ(out, fixture::Build(expected));
    EXPECT_EQ(fixture::I32At(out, 56 + 6), 474);
}

// ---- Usage ----

TEST(KeldorUsageTest, FewerThanTwoArgumentsShowTheSyntax) {
    const std::string usage =
        kBanner + Lines({"Syntax: >KELDOR  Infile Outfile [Options]",
                         "          Infile: filespec of WP5 file to fix",
                         "          Outfile: filespec of new, fixed file",
                         "          Options matter only if input file is document",
                         "          Options: Use 0-2 letters, no spaces between them",
                         "             D means strip deleted packages only",
                         "             F means use actual document flags",
                         "             H means do not strip formatter hash table",
                         "             If D is used, actual flags are used and",
                         "             formatter hash table is not stripped"});
    // The last list does hold two arguments, but an empty one and a blank one count as missing, so
    // it gets the syntax as well.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"IN.DOC"}, {"", "  "}}) {
        TempDir dir;
        RunResult run = Keldor(dir, arguments);
        EXPECT_EQ(run.err, usage);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exitCode, 1);
    }
}

// ---- Which packets survive ----

// A document of four blocks holding every kind of packet. The graphic image
// comes last: its data runs up to the document text.
const std::vector<Packet> kEveryKind = {
    {.type = 1, .data = Pattern(10, 0x10)},     {.type = 6, .data = Pattern(12, 0x20)},
    {.type = 7, .data = Pattern(5, 0x30)},      {.type = 0xFFFF, .data = Pattern(3, 0x40)},
    {.type = 3, .data = Pattern(6, 0x50)},      {.type = 10, .data = Pattern(4, 0x60)},
    {.type = 9, .data = Pattern(9, 0x70)},      {.type = 0x100, .data = Pattern(2, 0x80)},
    {.type = 12, .data = Pattern(7, 0x90)},     {.type = 0x205, .data = Pattern(3, 0xA0)},
    {.type = 0x1FF, .data = Pattern(4, 0xB0)},  {.type = 15, .data = Pattern(5, 0xC0)},
    {.type = 0},                                {.type = 0xFFFB, .data = Pattern(2, 0xD0)},
    {.type = 0x300, .data = Pattern(1, 0xE0)},  {.type = 8, .data = Pattern(40, 0xF0), .length = 2},
};

// Groups packets by four, as KELDOR writes them, and fills the last block with explicit packets of
// type 0. The filling matters: a slot merely left out is built as all zero, whereas an unused
// entry written by KELDOR carries the offset at which the data ends. Five packets give one full
// block and one with three fillers.
std::vector<Block> InBlocks(const std::vector<Packet>& packets) {
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < packets.size(); i += 4) {
        blocks.push_back({.packets = std::vector<Packet>(packets.begin() + static_cast<std::ptrdiff_t>(i),
                                                         packets.begin() + static_cast<std::ptrdiff_t>(std::min(i + 4, packets.size())))});
    }
    // An empty list gives no block, and back() must not be called on an empty vector.
    if (!blocks.empty()) {
        while (blocks.back().packets.size() < 4) blocks.back().packets.push_back({.type = 0});
    }
    return blocks;
}

// The first match is the right one because no type occurs twice in kEveryKind. The packet is
// returned as a copy, so a caller may change its data. ADD_FAILURE marks the test as failed
// without ending it, which is why an empty packet follows for a type that is not in the table.
Packet KindOfType(std::uint16_t type) {
    for (const Packet& p : kEveryKind) {
        if (p.type == type) return p;
    }
    ADD_FAILURE() << "no packet of type " << type;
    return {};
}

struct OptionCase {
    std::string name;
    std::vector<std::string> letters;
    // Must follow the order of kEveryKind, because survivors stay in the order of the input and
    // the files are compared byte for byte.
    std::vector<std::uint16_t> kept;  // in order; 6 marks the flags, standard or actual
    bool standardFlags;
};

// Each case prints as its name in test listings and failures.
void PrintTo(const OptionCase& c, std::ostream* out) { *out << c.name; }

class KeldorOptionsTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(KeldorOptionsTest, KeepsThePacketsTheLettersAskFor) {
    const OptionCase& c = GetParam();
    const Bytes text = fixture::TextBytes("Text of the document, copied as it is.");
    PrefixFile input;
    // The sixteen packets fill four blocks exactly, so the input has no unused slots, and the type
    // 0 entry that D keeps is the one listed in the table.
    input.blocks = InBlocks(kEveryKind);
    input.text = text;
    TempDir dir;
    Bytes inputBytes = fixture::Build(input);
    WriteFile(dir / "IN.DOC", inputBytes);
    std::vector<std::string> arguments = {"IN.DOC", "OUT.DOC"};
    arguments.insert(arguments.end(), c.letters.begin(), c.letters.end());
    RunResult run = Keldor(dir, arguments);
    EXPECT_EQ(run.err, kDone);
    ASSERT_EQ(run.exitCode, 0);

    std::vector<Packet> kept;
    for (std::uint16_t type : c.kept) {
        Packet p = KindOfType(type);
        // Only the data is replaced. As no length is given explicitly, the expected entry then
        // states 8 bytes instead of the input's 12, and the offsets behind it drop by 4.
        if (type == 6 && c.standardFlags) p.data = kStandardFlags;
        kept.push_back(p);
    }
    PrefixFile expected;
    expected.blocks = InBlocks(kept);
    expected.text = text;
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), inputBytes);
}

// Without letters six of the sixteen packets stay. H adds type 9, F changes only the flags, and D
// keeps all fifteen that are not 0xFFFF, with the flags as they were. The lower-case cases show
// that case does not matter, and dx that an unknown letter does no harm. In the last case the D
// comes as a fourth argument and has no effect.
INSTANTIATE_TEST_SUITE_P(
    Letters, KeldorOptionsTest,
    ::testing::Values(
        OptionCase{"none", {}, {1, 6, 3, 0x100, 0x1FF, 8}, true},
        OptionCase{"F", {"F"}, {1, 6, 3, 0x100, 0x1FF, 8}, false},
        OptionCase{"H", {"H"}, {1, 6, 3, 9, 0x100, 0x1FF, 8}, true},
        OptionCase{"FH", {"FH"}, {1, 6, 3, 9, 0x100, 0x1FF, 8}, false},
        OptionCase{"fh", {"fh"}, {1, 6, 3, 9, 0x100, 0x1FF, 8}, false},
        OptionCase{"D", {"D"}, {1, 6, 7, 3, 10, 9, 0x100, 12, 0x205, 0x1FF, 15, 0, 0xFFFB, 0x300, 8}, false},
        OptionCase{"dx", {"dx"}, {1, 6, 7, 3, 10, 9, 0x100, 12, 0x205, 0x1FF, 15, 0, 0xFFFB, 0x300, 8}, false},
        OptionCase{"fourth_argument_ignored", {"x", "D"}, {1, 6, 3, 0x100, 0x1FF, 8}, true}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return info.param.name; });

TEST(KeldorSetupFileTest, KeepsAllButDeletedPacketsWhateverTheLetters) {
    PrefixFile input;
    input.fileType = 17;
    input.blocks = {{.packets = {{.type = 1, .data = Pattern(5, 1)},
                                 {.type = 0xFFFF, .data = Pattern(4, 2)},
                                 {.type = 0},
                                 {.type = 8, .data = Pattern(3, 3)}},
                     .next = 100},  // past its data: another block follows
                    {.packets = {{.type = 6, .data = Pattern(12, 4)}, {.type = 9, .data = Pattern(2, 5)}}}};
    // As built, the first block and its 12 bytes of data end at 78, the second block follows
    // there, and the file ends at 142.
    Bytes bytes = fixture::Build(input);
    // Move the second block to offset 100 behind a gap; text follows the prefix.
    Bytes second(bytes.begin() + 78, bytes.end());
    // Cuts the file at 100, and the 64 bytes of the second block and its data then go behind that
    // point, up to 164. The first block's next offset of 100 leads there; nothing refers to the
    // bytes from 78 to 99.
    bytes.resize(100, 0xEE);
    bytes.insert(bytes.end(), second.begin(), second.end());
    // Moving the block by 22 bytes made its packet offsets stale. The offset field of the first
    // packet lies 16 bytes into the block and that of the second 26, and their data now begins at
    // 150 and 162.
    fixture::PutI32(bytes, 100 + 16, 100 + 50);  // first packet of the second block
    fixture::PutI32(bytes, 100 + 26, 100 + 62);
    // The document offset becomes 164. It has to be taken before the text is appended, or the text
    // would count as part of the prefix.
    fixture::PutI32(bytes, 4, static_cast<std::int32_t>(bytes.size()));
    Bytes withText = fixture::Concat(bytes, fixture::TextBytes("setup files have no text"));

    PrefixFile expected;
    expected.fileType = 17;
    // Only the 0xFFFF packet is gone: type 0 stays in its place between the others, the flags keep
    // their 12 bytes, and type 9 stays even without H. The text behind the prefix is not carried
    // over. The second input block's two unused slots cannot be told from the fillers InBlocks
    // adds.
    expected.blocks = InBlocks({{.type = 1, .data = Pattern(5, 1)},
                                {.type = 0},
                                {.type = 8, .data = Pattern(3, 3)},
                                {.type = 6, .data = Pattern(12, 4)},
                                {.type = 9, .data = Pattern(2, 5)}});
    for (const char* letters : {"", "F", "H", "FH"}) {
        SCOPED_TRACE(letters);
        TempDir dir;
        WriteFile(dir / "SETUP.FIL", withText);
        std::vector<std::string> arguments = {"SETUP.FIL", "NEW.FIL"};
        if (*letters) arguments.push_back(letters);
        RunResult run = Keldor(dir, arguments);
        EXPECT_EQ(run.err, kDone);
        Bytes out = ReadFile(dir / "NEW.FIL");
        EXPECT_EQ(out, fixture::Build(expected));
        EXPECT_EQ(fixture::I32At(out, 4), static_cast<std::int32_t>(out.size()));
    }
}

TEST(KeldorLayoutTest, NoSurvivorsLeaveTheTextBehindTheHeader) {
    PrefixFile input;
    input.majorVersion = 1;  // still a document
    input.minorVersion = 2;
    input.encryptionKey = 0x1234;
    input.reserved = 0x5678;
    input.blocks = {{.packets = {{.type = 7, .data = Pattern(4, 1)}, {.type = 0xFFFF, .data = Pattern(4, 2)}}}};
    input.text = fixture::TextBytes("text");
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    // Starting from a copy of the input demands that version, key and reserved word come through
    // unchanged. With no packet left, not even an empty block is written, so the text begins at
    // 16.
    PrefixFile expected = input;
    expected.blocks = {};
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
    EXPECT_EQ(fixture::PrefixEnd(expected), 16);
}

TEST(KeldorLayoutTest, DocumentWithoutTextEndsWithTheLastPacket) {
    PrefixFile input;
    input.blocks = InBlocks({{.type = 3, .data = Pattern(4, 1)}, {.type = 1, .data = Pattern(6, 2)}});
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    Bytes out = ReadFile(dir / "OUT.DOC");
    // The input is its own expectation: 16 + 50 + 4 + 6 = 76 bytes. Type 3 stays ahead of type 1,
    // so packets are not sorted, and the document offset equals the size of the file.
    EXPECT_EQ(out, fixture::Build(input));
    EXPECT_EQ(fixture::I32At(out, 4), static_cast<std::int32_t>(out.size()));
}

TEST(KeldorLayoutTest, HolesOfTheInputStayHolesInTheOutput) {
    SKIP_ON_WINDOWS("the Windows layer reads the text whole and keeps no holes");
    PrefixFile input;
    input.blocks = InBlocks({{.type = 1, .data = Pattern(10, 1)}});
    input.text = fixture::TextBytes("start");
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    // 8 MiB of hole, then the end of the text, and a hole at the very end.
    const std::size_t hole = 8u << 20;
    // The stored beginning is 81 bytes long: header 16, block 50, packet 10 and text 5.
    std::size_t before = fixture::Build(input).size();
    std::filesystem::resize_file(dir / "IN.DOC", before + hole);
    {
        // The enclosing braces close the stream, so that the three bytes are in the file before it
        // is resized again.
        std::ofstream tail(dir / "IN.DOC", std::ios::binary | std::ios::app);
        tail << "end";
    }
    // The file ends on a whole number of 128 KiB, so that its last stretch
    // of zeros is a hole that only the file's length keeps.
    const std::size_t piece = 128u << 10;
    // The size so far, 8,388,692 bytes, holds 64 whole pieces. Another 64 make 128 pieces, or 16
    // MiB, so that nearly 8 MiB of zeros follow the last byte stored.
    std::filesystem::resize_file(dir / "IN.DOC", ((before + hole + 3) / piece + 64) * piece);
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    Bytes out = ReadFile(dir / "OUT.DOC");
    EXPECT_TRUE(out == ReadFile(dir / "IN.DOC")) << "the repair of a prefix it keeps whole changes nothing";
    // Only what the input stores is written: a hole smaller than a copy
    // piece stays a hole too.
    EXPECT_LE(testing_support::StoredBytes(dir / "OUT.DOC"), testing_support::StoredBytes(dir / "IN.DOC") + (32u << 10))
        << "holes were written out";
}

// Large enough that the text and a packet are copied in several chunks.
TEST(KeldorLayoutTest, CopiesLargePacketsAndTextInFull) {
    PrefixFile input;
    // Both sizes are above 65,535, so a count kept in 16 bits would fall short, and the odd
    // 100,001 leaves a remainder for any chunk of even size.
    input.blocks = InBlocks({{.type = 1, .data = Pattern(80000, 3)}});
    input.text = Pattern(100001, 9);
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(input));
}

// ---- Long and broken chains ----

Packet Empty(std::uint16_t type) { return {.type = type}; }

struct EntryLimitCase {
    std::string name;
    int partBlocks;      // blocks of three survivors and a deleted packet
    int fullBlocks;      // then blocks of four survivors
    std::size_t kept;    // entries kept when the walk stops
};

// Each case prints as its name in test listings and failures.
void PrintTo(const EntryLimitCase& c, std::ostream* out) { *out << c.name; }

class KeldorEntryLimitTest : public ::testing::TestWithParam<EntryLimitCase> {};

// The walk reads blocks while fewer than a thousand entries are kept; the
// block after the last one read lies past the end of the file, so reading
// it would end the run with error 100.
TEST_P(KeldorEntryLimitTest, StopsReadingOnceTheTableHoldsAThousandEntries) {
    const EntryLimitCase& c = GetParam();
    std::vector<Block> blocks;
    std::vector<Packet> survivors;
    for (int b = 0; b < c.partBlocks + c.fullBlocks; ++b) {
        Block block;
        for (int e = 0; e < 4; ++e) {
            // Only the last slot of a part block is deleted, so such a block adds three entries to
            // the table and a full one four.
            bool deleted = b < c.partBlocks && e == 3;
            Packet packet = {.type = static_cast<std::uint16_t>(deleted ? 0xFFFF : 1),
                             .data = {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(e)}};
            block.packets.push_back(packet);
            if (!deleted) survivors.push_back(packet);
        }
        blocks.push_back(block);
    }
    // Guards the table of cases: a wrong count is reported here, before the program runs.
    ASSERT_EQ(survivors.size(), c.kept);
    // The value still fits the signed 32-bit field, so it is an offset far behind the end and not
    // a negative one.
    blocks.back().next = 0x7FFF0000;
    PrefixFile input;
    input.blocks = blocks;
    input.text = fixture::TextBytes("after a thousand packets");
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    PrefixFile expected;
    // Entries that go beyond a thousand are kept too, because a block once read is used whole. The
    // 1003 survivors need 251 blocks, the last with one filler, while a thousand fill 250 exactly.
    expected.blocks = InBlocks(survivors);
    expected.text = input.text;
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Limits, KeldorEntryLimitTest,
    ::testing::Values(
        // 999 entries after 333 blocks, and the next block brings 1003.
        EntryLimitCase{"past_a_thousand", 333, 1, 1003},
        // Exactly a thousand after 250 blocks: no block more is read.
        EntryLimitCase{"exactly_a_thousand", 0, 250, 1000}),
    [](const ::testing::TestParamInfo<EntryLimitCase>& info) { return info.param.name; });

TEST(KeldorChainTest, AChainThatLeadsBackEndsWhereItTurns) {
    // Block 1 at 16 leads to block 2, whose next offset leads back to 16.
    PrefixFile input;
    // The second block lies at 72, behind 16 + 50 + 6 bytes. Going back to 16 would collect the
    // type 1 packet a second time; instead the chain counts as finished there, without an error.
    input.blocks = {{.packets = {{.type = 1, .data = Pattern(3, 1)}, {.type = 7, .data = Pattern(3, 2)}}},
                    {.packets = {{.type = 3, .data = Pattern(3, 3)}}, .next = 16}};
    input.text = fixture::TextBytes("text");
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    PrefixFile expected;
    expected.blocks = InBlocks({{.type = 1, .data = Pattern(3, 1)}, {.type = 3, .data = Pattern(3, 3)}});
    expected.text = input.text;
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
}

TEST(KeldorChainTest, ABlockThatLeadsToItselfEndsTheWalk) {
    PrefixFile input;
    // The only block lies at 16, so it names itself as the next one. Its packet is deleted, which
    // keeps the number of entries at 0, so the limit of a thousand could not stop a walk that went
    // round and round.
    input.blocks = {{.packets = {{.type = 0xFFFF, .data = Pattern(3, 1)}}, .next = 16}};
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    PrefixFile expected;
    // A PrefixFile without blocks or text is just the header of 16 bytes.
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
}

TEST(KeldorChainTest, NewBlocksCarryTheHeaderWordsOfTheLastBlockRead) {
    // Only the next-block offset of record 0 is set anew; its other words
    // come from the last block of the input, whatever the first one held.
    PrefixFile input;
    std::vector<Packet> five;
    for (std::uint8_t i = 0; i < 5; ++i) five.push_back({.type = 1, .data = Pattern(2, i)});
    input.blocks = {{.packets = {five[0], five[1], five[2]}, .blockType = 0xFFFB, .indexCount = 5, .blockSize = 50},
                    {.packets = {five[3], five[4]}, .blockType = 0x1234, .indexCount = 7, .blockSize = 70}};
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    PrefixFile expected;
    // Five survivors need two blocks, split four and one where the input had three and two. Both
    // get the words of the second input block, even though three packets of the first new block
    // come from the first.
    expected.blocks = InBlocks(five);
    for (Block& block : expected.blocks) {
        block.blockType = 0x1234;
        block.indexCount = 7;
        block.blockSize = 70;
    }
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
}

// ---- Graphic image data ----

TEST(KeldorGraphicsTest, EachImageRunsFromItsOwnOffsetToTheText) {
    // Two images at 300 and 500, text at 700: 400 and 200 bytes.
    PrefixFile input;
    input.documentOffset = 700;
    input.blocks = {{.packets = {{.type = 8, .length = 2, .offset = 300}, {.type = 8, .length = 2, .offset = 500}}}};
    // Neither packet brings data, so the text field is laid out from 66, right behind the block,
    // and 634 bytes are needed to reach the document offset.
    Bytes area = Pattern(700 - 66, 1);
    input.text = fixture::Concat(area, fixture::TextBytes("text"));
    Bytes bytes = fixture::Build(input);
    TempDir dir;
    WriteFile(dir / "IN.DOC", bytes);
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    PrefixFile expected;
    // The ranges overlap: bytes 500 to 699 belong to both images and are written twice. The output
    // therefore holds 600 bytes of image data, and its text begins at 666. Both entries keep their
    // stated length of 2.
    expected.blocks = InBlocks({{.type = 8, .data = Bytes(bytes.begin() + 300, bytes.begin() + 700), .length = 2},
                                {.type = 8, .data = Bytes(bytes.begin() + 500, bytes.begin() + 700), .length = 2}});
    expected.text = fixture::TextBytes("text");
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
}

TEST(KeldorGraphicsTest, AnImageThatBeginsAtTheTextCarriesNoData) {
    PrefixFile input;
    input.documentOffset = 66;
    input.blocks = {{.packets = {{.type = 8, .length = 5, .offset = 66}}}};
    input.text = Pattern(20, 1);
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
    PrefixFile expected;
    // From the image's offset to the text is 66 - 66 = 0 bytes, so nothing is copied, but the
    // entry goes on saying 5.
    expected.blocks = InBlocks({{.type = 8, .length = 5}});
    expected.text = input.text;
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
}

// ---- Failures ----

struct FailureCase {
    std::string name;
    Bytes input;
    std::string console;  // after the banner
    int exitCode;
};

// Each case prints as its name in test listings and failures.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class KeldorFailureTest : public ::testing::TestWithParam<FailureCase> {};

std::vector<std::string> NamesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A run that fails leaves the folder as it found it: no new file where there
// was none, and an earlier file under the output's name byte for byte.
TEST_P(KeldorFailureTest, EndsWithItsMessageAndLeavesTheFilesAsTheyWere) {
    const FailureCase& c = GetParam();
    const Bytes earlier = fixture::TextBytes("an earlier repair");
    for (bool outputThere : {false, true}) {
        SCOPED_TRACE(outputThere ? "an earlier output" : "no earlier output");
        TempDir dir;
        WriteFile(dir / "IN.DOC", c.input);
        if (outputThere) WriteFile(dir / "OUT.DOC", earlier);
        std::vector<std::string> before = NamesIn(dir);
        RunResult run = Keldor(dir, {"IN.DOC", "OUT.DOC"});
        EXPECT_EQ(run.err, kBanner + c.console);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(NamesIn(dir), before);
        if (outputThere) {
            EXPECT_EQ(ReadFile(dir / "OUT.DOC"), earlier);
        }
        EXPECT_EQ(ReadFile(dir / "IN.DOC"), c.input);
    }
}

Bytes DocumentWith(std::vector<Block> blocks, std::optional<std::int32_t> documentOffset = {}, Bytes text = {}) {
    PrefixFile file;
    file.blocks = std::move(blocks);
    file.documentOffset = documentOffset;
    file.text = std::move(text);
    return fixture::Build(file);
}

// Works on a copy, since the bytes come by value. Here it cuts files short by a chosen amount.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

Bytes PrinterResource() {
    PrefixFile file;
    file.fileType = 16;
    return fixture::Build(file);
}

std::vector<FailureCase> FailureCases() {
    Bytes shortData = DocumentWith({{.packets = {{.type = 1, .data = Pattern(10, 1), .length = 30}}}});
    Bytes negative = DocumentWith({{.packets = {{.type = 1, .data = Pattern(10, 1), .length = -10}}}});
    Bytes farData = DocumentWith({{.packets = {{.type = 3, .data = Pattern(4, 1), .offset = 5000}}}});
    // A summary of 20 bytes at 66 and 20 bytes of text behind it, at 86, when
    // the header says where it is.
    auto textAt = [](std::optional<std::int32_t> documentOffset) {
        return DocumentWith({{.packets = {{.type = 1, .data = Pattern(20, 1)}}}}, documentOffset, Pattern(20, 9));
    };
    // The text at 66, and an image that the header places behind it.
    Bytes imageBehind = DocumentWith({{.packets = {{.type = 8, .length = 5, .offset = 70}}}}, 66, Pattern(20, 1));
    const std::string problem = "\a\aProblem with input file\r\n";
    return {
        {"input_of_15_bytes", Cut(DocumentWith({}), 15), problem, 1},
        {"printer_resource_file", PrinterResource(), "\a\aNot a WP5.0 Document or Setup file\r\n", 1},
        {"header_only", Cut(DocumentWith({}), 16), "Runtime error 100 at read of IN.DOC offset 16.\r\n", 100},
        {"block_cut_short", Cut(DocumentWith({{}}), 65), "Runtime error 100 at read of IN.DOC offset 16.\r\n", 100},
        {"next_block_past_the_end", DocumentWith({{.packets = {Empty(1)}, .next = 400}}),
         "Runtime error 100 at read of IN.DOC offset 400.\r\n", 100},
        {"packet_data_past_the_end", shortData, "Runtime error 100 at read of IN.DOC offset 66.\r\n", 100},
        {"packet_offset_past_the_end", farData, "Runtime error 100 at read of IN.DOC offset 5000.\r\n", 100},
        {"negative_packet_length", negative, "Runtime error 100 at read of IN.DOC offset 66.\r\n", 100},
        // A document whose text the copy would lose or begin inside its prefix.
        {"text_offset_negative", textAt(-1), problem, 1},
        {"text_offset_past_the_end", textAt(107), problem, 1},
        {"text_offset_inside_the_header", textAt(0), problem, 1},
        {"text_offset_inside_the_block", textAt(65), problem, 1},
        {"text_offset_inside_a_kept_packet", textAt(85), problem, 1},
        {"image_behind_the_text", imageBehind, problem, 1},
    };
}

INSTANTIATE_TEST_SUITE_P(Inputs, KeldorFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The text may begin where the prefix ends and run to the end of the file,
// or be empty there.
TEST(KeldorTextTest, BeginsAnywhereFromThePrefixsEndToTheFilesEnd) {
    PrefixFile input;
    input.blocks = {{.packets = {{.type = 1, .data = Pattern(20, 1)}}}};
    input.text = Pattern(20, 9);
    for (std::int32_t at : {86, 96, 106}) {
        SCOPED_TRACE(at);
        input.documentOffset = at;
        TempDir dir;
        WriteFile(dir / "IN.DOC", fixture::Build(input));
        EXPECT_EQ(Keldor(dir, {"IN.DOC", "OUT.DOC"}).err, kDone);
        PrefixFile expected;
        expected.blocks = InBlocks({{.type = 1, .data = Pattern(20, 1)}});
        expected.text = Bytes(input.text.begin() + (at - 86), input.text.end());
        EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::Build(expected));
    }
}

TEST(KeldorFilesTest, NoMemoryForTheTableEndsTheRunWithNoOutput) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", ImageAndHashTable());
    RunResult run = testing_support::Run(KELDOR_NO_MEMORY_PATH, {"IN.DOC", "OUT.DOC"}, dir.path);
    EXPECT_EQ(run.err, kBanner + Lines({"\a\aNot enough memory"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"IN.DOC"});
}

TEST(KeldorFilesTest, AnInputThatCannotBeReadIsNamedAsTyped) {
    SKIP_ON_WINDOWS(testing_support::kCaseTwins);
    // The checks size X.DOC, found by the expanded name; the input as typed
    // names the folder x.doc, which cannot be read as a file.
    TempDir dir;
    WriteFile(dir / "X.DOC", ImageAndHashTable());
    testing_support::MakeFolder((dir / "x.doc"));
    RunResult run = Keldor(dir, {"x.doc", "OUT.DOC"});
    // Exit code 1 in place of 3 shows that the name checks were passed. The input is opened before
    // the output is created, so no OUT.DOC appears.
    EXPECT_EQ(run.err, kBanner + Lines({"\a\aCannot find or read input file x.doc"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(testing_support::FileExists(dir / "OUT.DOC"));
}

TEST(KeldorFilesTest, AnOutputThatCannotBeCreatedIsNamedAsTyped) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", ImageAndHashTable());
    // Both kinds of slash lead to the same missing folder, and the message repeats the one that
    // was typed. The last component is a valid name, so the checks let it through.
    for (const char* output : {"nodir\\out.doc", "nodir/out.doc"}) {
        RunResult run = Keldor(dir, {"IN.DOC", output});
        EXPECT_EQ(run.err, kBanner + Lines({std::string("\a\aCannot create output file ") + output}));
        EXPECT_EQ(run.exitCode, 1);
    }
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), ImageAndHashTable());
}

TEST(KeldorFilesTest, NamesAreFoundWithoutRegardToCase) {
    TempDir dir;
    WriteFile(dir / "letter.doc", ImageAndHashTable());
    WriteFile(dir / "Fixed.Doc", {1, 2, 3});
    RunResult run = Keldor(dir, {"LETTER.DOC", "fixed.doc", "h"});
    EXPECT_EQ(run.err, kDone);
    // A prefix of 874 bytes is the one that keeps the hash table, so the small h was understood.
    // Nothing of the three old bytes is left over.
    EXPECT_EQ(ReadFile(dir / "Fixed.Doc").size(), 874u + kText.size());
    // The existing file keeps its name.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    EXPECT_NE(std::find(names.begin(), names.end(), "Fixed.Doc"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "fixed.doc"), names.end());
}

TEST(KeldorFilesTest, LongHostNamesAreReachedByTheirShortNames) {
    SKIP_ON_WINDOWS(testing_support::kOwnAliases);
    TempDir dir;
    // The two names share their first six characters and their extension, so they are told apart
    // by number, in byte order: 5_0 gets ~1 and 5_2 gets ~2.
    WriteFile(dir / "WordPerfect5_0.wp", ImageAndHashTable());
    WriteFile(dir / "WordPerfect5_2.wp", {1, 2, 3});
    RunResult run = Keldor(dir, {"WORDPE~1.WP", "FIXED.WP", "h"});
    EXPECT_EQ(run.err, kDone);
    EXPECT_EQ(ReadFile(dir / "FIXED.WP").size(), 874u + kText.size());
    // An existing file of a long name is emptied and written as output.
    run = Keldor(dir, {"FIXED.WP", "wordpe~2.wp", "h"});
    EXPECT_EQ(run.err, kDone);
    // Only a lower bound, because the second pass enlarges the file. In FIXED.WP the image lies at
    // 174 and the text at 874, with the hash table between them. The image runs up to the text, so
    // 700 bytes are now copied for it instead of 300.
    EXPECT_GT(ReadFile(dir / "WordPerfect5_2.wp").size(), 874u);
    EXPECT_FALSE(testing_support::FileExists(dir / "wordpe~2.wp"));
}

TEST(KeldorFilesTest, TheWorkingFolderIsNamedByItsShortNames) {
    SKIP_ON_WINDOWS(testing_support::kOwnAliases);
    // Its alias comes after those of the names before it in byte order that
    // share its first six characters, and skips a file that holds MYDOCU~2.
    TempDir dir;
    // My Document takes ~1. The file written below holds ~2, so My Documents gets ~3 and My
    // Documents 2 gets ~4. Other folder begins differently and uses up no number.
    for (const char* name : {"My Document", "My Documents", "My Documents 2", "Other folder"}) {
        testing_support::MakeFolder((dir / name));
    }
    WriteFile(dir / "MYDOCU~2", {});
    RunResult run = testing_support::Run(KELDOR_PATH, {"MISSING.DOC", "OUT.DOC"}, dir / "My Documents 2");
    EXPECT_EQ(run.err, kBanner + Lines({"\a\acannot find --or open-- input file " + testing_support::DosForm(dir.path) +
                                        "\\MYDOCU~4\\MISSING.DOC"}));
    EXPECT_EQ(run.exitCode, 3);
}

TEST(KeldorFilesTest, AFullDeviceEndsTheRunWithError101) {
    SKIP_ON_WINDOWS("needs /dev/full, which only a POSIX host has");
    TempDir dir;
    WriteFile(dir / "IN.DOC", ImageAndHashTable());
    // The device can be opened but fails each write for lack of space. That takes the run past the
    // creation of its output and makes the very first write, at offset 0, the one that fails.
    std::filesystem::create_symlink("/dev/full", dir / "OUT.DOC");
    RunResult run = Keldor(dir, {"IN.DOC", "OUT.DOC"});
    EXPECT_EQ(run.err, kBanner + Lines({"Runtime error 101 at write of OUT.DOC offset 0."}));
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), ImageAndHashTable());
}

}  // namespace
