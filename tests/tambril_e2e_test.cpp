// TAMBRIL end to end: the report of every matching file, line for line, in
// temporary folder trees with mixed-case host names.
#include <gtest/gtest.h>

#include <sstream>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::Packet;
using fixture::PrefixFile;
using testing_support::Lines;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// Expected in front of every complete report below. TAMBRIL's output is compared byte for byte, so
// spacing and line ends count.
const std::string kBanner = testing_support::Banner("TAMBRIL Version 2");

// The folder becomes the working directory, so relative file specifications start there. With
// default options both output streams are captured.
RunResult Tambril(const std::string& folder, const std::vector<std::string>& arguments) {
    return testing_support::Run(TAMBRIL_PATH, arguments, folder);
}

// Upper case without leading zeros, as the reports print offsets. The callers pass offsets that
// are not negative; the negative numbers in expected reports are written out as text, in 32-bit
// form.
std::string Hex(long value) {
    char text[16];
    std::snprintf(text, sizeof text, "%lX", value);
    return text;
}

using LineList = std::vector<std::string>;

// Lets an expected report grow piece by piece in the order in which the program prints it.
void Add(LineList& lines, const LineList& more) { lines.insert(lines.end(), more.begin(), more.end()); }

// The lines of one entry: n is its number in the block at blockAt.
LineList Entry(int n, long blockAt, const std::string& description, const std::string& length,
               const std::string& offset, const std::string& actual = "") {
    // A block's header takes 10 bytes and an entry 10 more, so entry n, counted from 1, lies 10 *
    // n bytes behind the block's start: entry 1 of the block at 10 hex is at 1A hex. The spelling
    // "beginining" is part of the expected text and must stay.
    LineList lines = {"   Index No. " + std::to_string(n) + " at " + Hex(blockAt + 10 * n) + " hex",
                      "    points to data packet type " + description, "    of length " + length,
                      "    beginining at offset " + offset + " hex"};
    // Only graphic packets whose stored length disagrees with their place in the file have this
    // line.
    if (!actual.empty()) lines.push_back("    Actual length of graphics data packet is " + actual);
    lines.push_back("");
    return lines;
}

std::string BlockLine(int number, long at) {
    return "  Index Block " + std::to_string(number) + " beginning at " + Hex(at) + " hex";
}

// This overload makes the input, the one above the expected output. It gives the length and offset
// outright and carries no data, so a test can enter figures that fit nothing in the file.
Packet Entry(std::uint16_t type, std::int32_t length, std::int32_t offset) {
    return {.type = type, .length = length, .offset = offset};
}

// The empty last line separates this report from the next, so reports can simply be strung
// together.
LineList NotRecognizable(const std::string& name) { return {"Report for file " + name, "Not a recognizable WPCorp file", ""}; }

// ---- The command line ----

TEST(TambrilUsageTest, AnythingButOneArgumentShowsTheSyntax) {
    TempDir dir;
    // The third list is one argument with a space inside, which is turned away just like two
    // arguments. The first list is spelled with its type because the type of the whole braced list
    // is deduced from it.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"A", "B"}, {"A B"}}) {
        RunResult run = Tambril(dir.path, arguments);
        EXPECT_EQ(run.out, kBanner + Lines({"Syntax: >TAMBRIL Infile", "        Infile may include wildcards"}));
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.exitCode, 1);
    }
}

// ---- Reports of documents and setup files ----

TEST(TambrilReportTest, TheDefaultDocumentPrefix) {
    // One block: the document flags, 8 bytes at 42 hex, and a graphic image
    // of 2 bytes at 4A hex, which the document text follows at 4C hex.
    PrefixFile minimal;
    // The bytes of the packets do not appear in the report, so their pattern is of no importance;
    // their sizes are, since they fix the offsets.
    minimal.blocks = {{.packets = {{.type = 6, .data = fixture::Pattern(8, 1)}, {.type = 8, .data = {0, 0}}}}};
    TempDir dir;
    WriteFile(dir / "minimal.doc", fixture::Build(minimal));
    RunResult run = Tambril(dir.path, {"minimal.doc"});
    // The third slot is empty and ends the walk, so the fourth is not listed. The graphic packet
    // gets no line about its actual length, because from 4A hex to the document at 4C hex there
    // are just the 2 bytes it claims.
    EXPECT_EQ(run.out, kBanner + Lines({"Report for file MINIMAL.DOC",
                                        "WPCorp product is WordPerfect",
                                        "WordPerfect file type is Document",
                                        "Actual document begins at file offset 4C hex",
                                        "",
                                        "  Index Block 1 beginning at 10 hex",
                                        "   Index No. 1 at 1A hex",
                                        "    points to data packet type document flags",
                                        "    of length 8 hex (8 decimal)",
                                        "    beginining at offset 42 hex",
                                        "",
                                        "   Index No. 2 at 24 hex",
                                        "    points to data packet type graphic image data",
                                        "    of length 2 hex (2 decimal)",
                                        "    beginining at offset 4A hex",
                                        "",
                                        "   Index No. 3 at 2E hex",
                                        "    points to data packet type end of prefix",
                                        "    of length 0 hex (0 decimal)",
                                        "    beginining at offset 0 hex",
                                        "",
                                        ""}));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(TambrilReportTest, EveryRowOfTheDocumentTable) {
    PrefixFile file;
    // A fixed document offset gives the graphic packets of the second block something to be
    // measured against.
    file.documentOffset = 0x2000;
    // With four slots to a block, the blocks begin at 16 + 50 * i: 10, 42, 74, A6, D8 and 10A hex.
    // Slots left out are empty and would end the walk, so the first five blocks have all four
    // filled.
    file.blocks = {
        {.packets = {Entry(1, 100, 0x1000), Entry(3, 0, 0), Entry(6, 8, 0x1064), Entry(7, 500, 0x106C)}},
        {.packets = {Entry(8, 2, 0x1F00), Entry(8, 0x10, 0x1FF0), Entry(8, 0x10, 0x1FF1), Entry(8, 0, 0x2010)}},
        {.packets = {Entry(9, 0x30, 0x1100), Entry(10, 0x20, 0x1130), Entry(12, -1, 0x1150), Entry(0x100, 4, 0x1160)}},
        {.packets = {Entry(0x1FF, 4, 0x1164), Entry(0x200, 6, 0x1168), Entry(0x205, 6, 0x116E), Entry(0x2FF, 6, 0x1174)}},
        {.packets = {Entry(0xFFFB, 0, 0), Entry(0xFFFF, 0x22, 0x117A), Entry(2, 1, 0x119C), Entry(0x300, 1, 0x119D)}},
        // The walk ends at the empty slot: the entry behind it and the block
        // that the next offset names are never shown.
        {.packets = {Entry(0xFFFE, 0, 0), Entry(0, 0, 0), Entry(1, 5, 5)}, .next = 0x5000},
    };
    TempDir dir;
    // The host name, the argument and the expected report differ in case on purpose: the program
    // must find Every.Doc by every.doc and print it in upper case.
    WriteFile(dir / "Every.Doc", fixture::Build(file));
    RunResult run = Tambril(dir.path, {"every.doc"});

    LineList expected = {"Report for file EVERY.DOC", "WPCorp product is WordPerfect", "WordPerfect file type is Document",
                         "Actual document begins at file offset 2000 hex", ""};
    expected.push_back(BlockLine(1, 0x10));
    Add(expected, Entry(1, 0x10, "document summary", "64 hex (100 decimal)", "1000"));
    // An entry with length and offset 0 is still listed, and the walk goes on behind it; what ends
    // the walk is the type 0.
    Add(expected, Entry(2, 0x10, "document default values", "0 hex (0 decimal)", "0"));
    Add(expected, Entry(3, 0x10, "document flags", "8 hex (8 decimal)", "1064"));
    Add(expected, Entry(4, 0x10, "font name string pool", "1F4 hex (500 decimal)", "106C"));
    expected.push_back(BlockLine(2, 0x42));
    // The actual length is the distance from the packet to the document. Here it is 2000 - 1F00 =
    // 100 hex, where the entry claims 2, so the extra line appears.
    Add(expected, Entry(1, 0x42, "graphic image data", "2 hex (2 decimal)", "1F00", "100 hex ( 256 decimal)"));
    // 2000 - 1FF0 is 10 hex, the length the entry claims, and no extra line follows.
    Add(expected, Entry(2, 0x42, "graphic image data", "10 hex (16 decimal)", "1FF0"));
    // One byte further on the distance is F hex against a claimed 10, so a difference of a single
    // byte is enough for the line.
    Add(expected, Entry(3, 0x42, "graphic image data", "10 hex (16 decimal)", "1FF1", "F hex ( 15 decimal)"));
    // A packet placed behind the start of the document has a negative distance, -16, whose
    // hexadecimal form is that of a 32-bit number.
    Add(expected, Entry(4, 0x42, "graphic image data", "0 hex (0 decimal)", "2010", "FFFFFFF0 hex ( -16 decimal)"));
    expected.push_back(BlockLine(3, 0x74));
    Add(expected, Entry(1, 0x74, "formatter hash table", "30 hex (48 decimal)", "1100"));
    Add(expected, Entry(2, 0x74, "list of fonts used in document", "20 hex (32 decimal)", "1130"));
    // A length of -1 is printed as signed in decimal and as eight digits in hexadecimal.
    Add(expected, Entry(3, 0x74, "document printer information", "FFFFFFFF hex (-1 decimal)", "1150"));
    // Types 100 and 1FF hex, this entry and the next, both give a style packet; 200 hex already
    // belongs to the font tables.
    Add(expected, Entry(4, 0x74, "style packet", "4 hex (4 decimal)", "1160"));
    expected.push_back(BlockLine(4, 0xA6));
    Add(expected, Entry(1, 0xA6, "style packet", "4 hex (4 decimal)", "1164"));
    // For the types 200, 205 and 2FF hex the low byte is the font number, printed with two digits.
    Add(expected, Entry(2, 0xA6, "PS table for font 00 hex", "6 hex (6 decimal)", "1168"));
    Add(expected, Entry(3, 0xA6, "PS table for font 05 hex", "6 hex (6 decimal)", "116E"));
    Add(expected, Entry(4, 0xA6, "PS table for font FF hex", "6 hex (6 decimal)", "1174"));
    expected.push_back(BlockLine(5, 0xD8));
    Add(expected, Entry(1, 0xD8, "header index for index block", "0 hex (0 decimal)", "0"));
    Add(expected, Entry(2, 0xD8, "deleted packet", "22 hex (34 decimal)", "117A"));
    // Type 2 means something in a setup file but has no row in the document table. 300 hex lies
    // just past the font tables.
    Add(expected, Entry(3, 0xD8, "unknown or reserved", "1 hex (1 decimal)", "119C"));
    Add(expected, Entry(4, 0xD8, "unknown or reserved", "1 hex (1 decimal)", "119D"));
    expected.push_back(BlockLine(6, 0x10A));
    // FFFE hex lies between two types that do have names and has none itself.
    Add(expected, Entry(1, 0x10A, "unknown or reserved", "0 hex (0 decimal)", "0"));
    // The last entry shown. A walk that looked only at the offsets of blocks would go on to type 1
    // in the next slot.
    Add(expected, Entry(2, 0x10A, "end of prefix", "0 hex (0 decimal)", "0"));
    expected.push_back("");
    EXPECT_EQ(run.out, kBanner + Lines(expected));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(TambrilReportTest, EveryRowOfTheSetupTable) {
    // The rows go into the file in this order, four to a block. Type 0 has to stay last, because
    // it ends the walk and later rows would not be reported. New rows can be put in anywhere
    // before it.
    struct Row {
        std::uint16_t type;
        std::string description;
    } rows[] = {
        {1, "font list"},
        {2, "font string pool"},
        {3, "PS table list"},
        {16, "dictionary/thesaurus path names"},
        {17, "screen type information"},
        {18, "miscellaneous(backup time, beep options, etc.)"},
        {19, "control and alt key mappings"},
        {20, "system default values"},
        {23, "miscellaneous (for setup only)"},
        {26, "default printer selection"},
        {27, "printer selection list"},
        {32, "monochrome screen attribute"},
        {33, "CGA screen attribute"},
        {34, "PC 3270 screen attribute"},
        {35, "EGA (italics) screen attribute"},
        {36, "EGA (underline) screen attribute"},
        {37, "EGA (small caps) screen attribute"},
        {38, "EGA (reserved) screen attribute"},
        {41, "EGA (reserved) screen attribute"},
        {42, "Hercules RamFont (12 fonts) screen attribute"},
        {43, "Hercules RamFont (6 fonts) screen attribute"},
        {47, "Hercules RamFont (6 fonts) screen attribute"},
        {48, "unknown or reserved"},
        {8, "unknown or reserved"},  // no graphics line in a setup file
        {0x205, "unknown or reserved"},
        {0xFFFB, "header index for index block"},
        {0xFFFF, "deleted packet"},
        {0, "end of prefix"},
    };
    PrefixFile file;
    file.fileType = 17;
    // With the packets at 200 hex and a length of 2, a graphic packet in a document would get a
    // line about its actual length here. That makes the row for type 8 a real test that setup
    // files get none.
    file.documentOffset = 0x300;
    // A setup report has no line saying where the document begins, unlike a document's.
    LineList expected = {"Report for file SETUP.FIL", "WPCorp product is WordPerfect", "WordPerfect file type is Setup", ""};
    std::size_t count = std::size(rows);
    for (std::size_t i = 0; i < count; ++i) {
        // Every fourth row opens a block and its heading. Row 5, for instance, falls into block 2
        // at offset 66 as entry 2.
        if (i % 4 == 0) {
            file.blocks.push_back({});
            long at = 16 + 50 * static_cast<long>(i / 4);
            expected.push_back(BlockLine(static_cast<int>(i / 4 + 1), at));
        }
        // Length and offset are the same for all rows, so a failure points to the description.
        file.blocks.back().packets.push_back(Entry(rows[i].type, 2, 0x200));
        long at = 16 + 50 * static_cast<long>(i / 4);
        Add(expected, Entry(static_cast<int>(i % 4 + 1), at, rows[i].description, "2 hex (2 decimal)", "200"));
    }
    expected.push_back("");
    TempDir dir;
    WriteFile(dir / "setup.fil", fixture::Build(file));
    RunResult run = Tambril(dir.path, {"setup.fil"});
    EXPECT_EQ(run.out, kBanner + Lines(expected));
}

// ---- Outcomes of one report ----

Bytes HeaderOnly(std::uint8_t product, std::uint8_t fileType) {
    // Without blocks the file consists of the 16 bytes of its header.
    PrefixFile file;
    file.product = product;
    file.fileType = fileType;
    return fixture::Build(file);
}

TEST(TambrilOutcomeTest, EveryKindOfFileInOneRun) {
    TempDir dir;
    WriteFile(dir / "empty.dat", {});
    // One byte short of a header. The first byte even agrees with the signature, so it is the size
    // that must be noticed.
    WriteFile(dir / "Short.dat", Bytes(15, 0xFF));
    // At 28 characters it is long enough for a header, and only the signature can give it away.
    WriteFile(dir / "OTHER.DAT", fixture::TextBytes("just some text, not a prefix"));
    Bytes lowerC = HeaderOnly(1, 10);
    // The fourth byte is the last letter of the signature, so the rest of this file is a valid
    // document header.
    lowerC[3] = 'c';
    WriteFile(dir / "lowerc.dat", lowerC);
    // The file type is that of a document, but for a product other than 1 it is neither explained
    // nor followed.
    WriteFile(dir / "shell.dat", HeaderOnly(2, 10));
    WriteFile(dir / "prs.dat", HeaderOnly(1, 16));
    WriteFile(dir / "type0.dat", HeaderOnly(1, 0));
    WriteFile(dir / "office.dat", HeaderOnly(14, 99));
    // One search covers files that fail in different ways, which shows that an unrecognizable file
    // neither stops the run nor changes the exit code of 0.
    RunResult run = Tambril(dir.path, {"*.dat"});
    LineList expected;
    // Reports come in the order of the upper-case names, not in the order in which the files were
    // written.
    Add(expected, NotRecognizable("EMPTY.DAT"));
    Add(expected, NotRecognizable("LOWERC.DAT"));
    Add(expected, {"Report for file OFFICE.DAT", "WPCorp product is WordPerfect Office", "No further information available", ""});
    Add(expected, NotRecognizable("OTHER.DAT"));
    Add(expected, {"Report for file PRS.DAT", "WPCorp product is WordPerfect",
                   "WordPerfect file type is Printer Resource (PRS)", "No further information available", ""});
    Add(expected, {"Report for file SHELL.DAT", "WPCorp product is Shell", "No further information available", ""});
    Add(expected, NotRecognizable("SHORT.DAT"));
    Add(expected, {"Report for file TYPE0.DAT", "WPCorp product is WordPerfect", "WordPerfect file type is Unknown",
                   "No further information available", ""});
    EXPECT_EQ(run.out, kBanner + Lines(expected));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(TambrilOutcomeTest, ADocumentThatEndsAfterItsHeaderStopsTheRun) {
    TempDir dir;
    WriteFile(dir / "HEADONLY.DOC", HeaderOnly(1, 10));
    // It would add an unrecognizable report if the run went on, so the comparison of the whole
    // output shows that it stops.
    WriteFile(dir / "later.doc", {});
    RunResult run = Tambril(dir.path, {"*.DOC"});
    // The header promises index blocks, and the first read of one, at offset 16, finds the end of
    // the file. The lines printed before that stay in the output.
    EXPECT_EQ(run.out, kBanner + Lines({"Report for file HEADONLY.DOC", "WPCorp product is WordPerfect",
                                        "WordPerfect file type is Document", "Actual document begins at file offset 10 hex",
                                        "", "Runtime error 100 at read of HEADONLY.DOC offset 16."}));
    // The number of the runtime error is the exit code as well.
    EXPECT_EQ(run.exitCode, 100);
}

TEST(TambrilOutcomeTest, AChainCutShortEndsWithError100AfterTheLinesShown) {
    PrefixFile file;
    // Both blocks are in the file, so the document offset is 16 + 2 * 50 = 116, or 74 hex. That
    // value stays in the header after the file is cut.
    file.blocks = {{.packets = {Entry(1, 3, 0x99)}}, {.packets = {Entry(3, 4, 0x88)}}};
    Bytes bytes = fixture::Build(file);
    // The second block starts at 66 and would need 50 bytes; 30 remain.
    bytes.resize(66 + 30);  // the second block is cut short
    TempDir dir;
    WriteFile(dir / "CUT.DOC", bytes);
    RunResult run = Tambril(dir.path, {"cut.doc"});
    LineList expected = {"Report for file CUT.DOC", "WPCorp product is WordPerfect", "WordPerfect file type is Document",
                         "Actual document begins at file offset 74 hex", "", BlockLine(1, 0x10)};
    Add(expected, Entry(1, 0x10, "document summary", "3 hex (3 decimal)", "99"));
    Add(expected, Entry(2, 0x10, "end of prefix", "0 hex (0 decimal)", "0"));
    // The empty slot ends the walk here; without it the cut block is read.
    EXPECT_EQ(run.out, kBanner + Lines(expected) + Lines({""}));

    // Four full slots take away the empty one that ended the first walk, and the program has to
    // follow the chain into the cut block.
    file.blocks[0].packets = {Entry(1, 3, 0x99), Entry(1, 3, 0x99), Entry(1, 3, 0x99), Entry(1, 3, 0x99)};
    bytes = fixture::Build(file);
    bytes.resize(66 + 30);
    WriteFile(dir / "CUT.DOC", bytes);
    run = Tambril(dir.path, {"cut.doc"});
    // Keeps the four lines on the file, the blank line and the first block heading; the entries of
    // the earlier run are dropped.
    expected.resize(6);
    for (int n = 1; n <= 4; ++n) Add(expected, Entry(n, 0x10, "document summary", "3 hex (3 decimal)", "99"));
    // No heading for block 2 comes first: the block is read whole before anything about it is
    // printed. The offset named is that of the block, not the place where the data ran out.
    expected.push_back("Runtime error 100 at read of CUT.DOC offset 66.");
    EXPECT_EQ(run.out, kBanner + Lines(expected));
    EXPECT_EQ(run.exitCode, 100);
}

TEST(TambrilOutcomeTest, AChainThatLoopsBackIsCutAndTheNextFileReported) {
    PrefixFile loop;
    // Full slots again, so that only the loop can stop the walk. The second block leads back to
    // the first at offset 16.
    loop.blocks = {{.packets = {Entry(1, 1, 1), Entry(1, 1, 1), Entry(1, 1, 1), Entry(1, 1, 1)}},
                   {.packets = {Entry(3, 2, 2), Entry(3, 2, 2), Entry(3, 2, 2), Entry(3, 2, 2)}, .next = 16}};
    TempDir dir;
    WriteFile(dir / "loop.doc", fixture::Build(loop));
    // Shows that a loop, unlike a read error, ends only the report of its own file.
    WriteFile(dir / "next.doc", {});
    RunResult run = Tambril(dir.path, {"*.doc"});
    LineList expected = {"Report for file LOOP.DOC", "WPCorp product is WordPerfect", "WordPerfect file type is Document",
                         "Actual document begins at file offset 74 hex", "", BlockLine(1, 0x10)};
    for (int n = 1; n <= 4; ++n) Add(expected, Entry(n, 0x10, "document summary", "1 hex (1 decimal)", "1"));
    expected.push_back(BlockLine(2, 0x42));
    for (int n = 1; n <= 4; ++n) Add(expected, Entry(n, 0x42, "document default values", "2 hex (2 decimal)", "2"));
    // Printed after each block has been shown once, and it names the offset the chain returns to,
    // not the block that leads there.
    expected.push_back("  Index chain loops back to offset 10 hex");
    expected.push_back("");
    Add(expected, NotRecognizable("NEXT.DOC"));
    EXPECT_EQ(run.out, kBanner + Lines(expected));
    EXPECT_EQ(run.exitCode, 0);
}

// However the chain jumps about its file, every block is read where it
// lies: between the two halves, in a shuffled order over more of the file
// than the reads keep windows for, and into a loop back to its middle.
TEST(TambrilOutcomeTest, AChainInAnyOrderIsWalkedBlockByBlock) {
    constexpr int kBlocks = 4000;  // 200,000 bytes of blocks
    std::vector<int> halves, shuffled;
    for (int j = 0; j < kBlocks / 2; ++j) {
        // The chain runs 0, 2000, 1, 2001 and so on, so that each step crosses about half of the
        // file.
        halves.push_back(j);
        halves.push_back(kBlocks / 2 + j);
    }
    for (int j = 0; j < kBlocks; ++j) shuffled.push_back(j);
    // A fixed start and 32-bit arithmetic give the same order on every host, so a failure can be
    // repeated.
    std::uint32_t state = 12345;
    for (int j = kBlocks - 1; j > 1; --j) {
        state = state * 1103515245u + 12345u;
        // The partner is taken from 1 to j, so block 0 keeps its place at the front: the walk
        // begins at offset 16, where block 0 lies. The shift drops the low bits, which repeat
        // soonest in a generator of this kind.
        std::swap(shuffled[static_cast<std::size_t>(j)], shuffled[1 + (state >> 8) % static_cast<std::uint32_t>(j)]);
    }
    struct Case {
        const char* name;
        std::vector<int> order;
        int loopsTo;  // the block the last one leads back to, or -1
    };
    for (const Case& c : {Case{"halves", halves, -1}, Case{"shuffled", shuffled, -1}, Case{"looped", shuffled, kBlocks / 2}}) {
        SCOPED_TRACE(c.name);
        auto at = [](int j) { return static_cast<std::int32_t>(16 + 50 * j); };
        PrefixFile chain;
        chain.blocks.assign(kBlocks, {.packets = {Entry(1, 1, 1), Entry(1, 1, 1), Entry(1, 1, 1), Entry(1, 1, 1)}});
        for (std::size_t k = 0; k < c.order.size(); ++k) {
            // The last block leads to the loop's target, or has 0, which ends the chain.
            std::int32_t next = k + 1 < c.order.size() ? at(c.order[k + 1]) : c.loopsTo >= 0 ? at(c.loopsTo) : 0;
            // The link is stored in the block's place in the file, order[k], not in position k of
            // the walk.
            chain.blocks[static_cast<std::size_t>(c.order[k])].next = next;
        }
        TempDir dir;
        WriteFile(dir / "CHAIN.DOC", fixture::Build(chain));
        RunResult run = Tambril(dir.path, {"CHAIN.DOC"});
        // Only the lines on blocks and loops are compared. Those of the entries begin with three
        // spaces, not two, and so do not match the prefix.
        std::vector<std::string> blocks;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("  Index")) blocks.push_back(line.substr(0, line.size() - 1));  // without the CR
        }
        std::vector<std::string> expected;
        // Numbers follow the walk, while offsets follow the file: in the first case block number 2
        // is the one at 16 + 50 * 2000.
        for (std::size_t k = 0; k < c.order.size(); ++k) expected.push_back(BlockLine(static_cast<int>(k) + 1, at(c.order[k])));
        // For block 2000 the offset is 100016, or 186B0 hex. The line must come after all 4000
        // blocks, although the loop takes in only some of them.
        if (c.loopsTo >= 0) expected.push_back("  Index chain loops back to offset " + Hex(at(c.loopsTo)) + " hex");
        EXPECT_EQ(blocks, expected);
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(TambrilOutcomeTest, NamesEqualButForCaseAreOneFileTheFirstInByteOrder) {
    TempDir dir;
    WriteFile(dir / "memo.doc", HeaderOnly(4, 10));
    WriteFile(dir / "Memo.doc", HeaderOnly(3, 10));
    // Written last for a reason: where names differing in case are one file, its content replaces
    // the others, and the same report is expected. Elsewhere it comes first because capital
    // letters sort before small ones.
    WriteFile(dir / "MEMO.doc", HeaderOnly(2, 10));
    // Product 2 is stored under MEMO.doc alone, so the word Shell tells which of the three files
    // was opened.
    const std::string report = Lines({"WPCorp product is Shell", "No further information available", ""});
    // Found by the search, and named without a search.
    for (const char* filespec : {"*.DOC", "memo.doc"}) {
        SCOPED_TRACE(filespec);
        RunResult run = Tambril(dir.path, {filespec});
        EXPECT_EQ(run.out, kBanner + Lines({"Report for file MEMO.DOC"}) + report);
    }
}

TEST(TambrilOutcomeTest, ABlockOfTypeZeroEndsTheWalkAfterItsEntries) {
    // Its next-block offset leads on, to a place past the end of the file
    // that is never read.
    PrefixFile file;
    // All four slots are filled, so nothing but the block type 0 can end the walk here.
    file.blocks = {{.packets = {Entry(1, 1, 1), Entry(1, 1, 1), Entry(1, 1, 1), Entry(1, 1, 1)},
                    .next = 5000, .blockType = 0}};
    TempDir dir;
    WriteFile(dir / "ZERO.DOC", fixture::Build(file));
    RunResult run = Tambril(dir.path, {"ZERO.DOC"});
    LineList expected = {"Report for file ZERO.DOC", "WPCorp product is WordPerfect", "WordPerfect file type is Document",
                         "Actual document begins at file offset 42 hex", "", BlockLine(1, 0x10)};
    for (int n = 1; n <= 4; ++n) Add(expected, Entry(n, 0x10, "document summary", "1 hex (1 decimal)", "1"));
    expected.push_back("");
    EXPECT_EQ(run.out, kBanner + Lines(expected));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(TambrilOutcomeTest, BlockNumbersRunOnPast32767) {
    // 32769 blocks that each name the next, the last one ending the chain.
    PrefixFile file;
    // 32769 is two more than the largest signed 16-bit number, so a counter of that size would go
    // wrong within the last two blocks.
    file.blocks.assign(32769, Block{.packets = {Entry(1, 0, 0), Entry(1, 0, 0), Entry(1, 0, 0), Entry(1, 0, 0)}});
    TempDir dir;
    WriteFile(dir / "LONG.DOC", fixture::Build(file));
    RunResult run = Tambril(dir.path, {"LONG.DOC"});
    // The offset 1638416, 190010 hex, is far beyond 16 bits too.
    long lastAt = 16 + 50L * 32768;
    LineList tail = {BlockLine(32769, lastAt)};
    for (int n = 1; n <= 4; ++n) Add(tail, Entry(n, lastAt, "document summary", "0 hex (0 decimal)", "0"));
    tail.push_back("");
    std::string expectedTail = Lines(tail);
    // The subtraction below is unsigned and would wrap round if the output were shorter than the
    // expected tail.
    ASSERT_GT(run.out.size(), expectedTail.size());
    EXPECT_EQ(run.out.substr(run.out.size() - expectedTail.size()), expectedTail);
    // Looks for the heading just before the tail, number 32768, the first one past the signed
    // 16-bit range. The line end makes sure that the whole line matches.
    EXPECT_NE(run.out.find(BlockLine(32768, lastAt - 50) + "\r\n"), std::string::npos);
    EXPECT_EQ(run.exitCode, 0);
}

TEST(TambrilOutcomeTest, AMatchThatCannotBeOpenedEndsTheRun) {
    // The test needs a file and a folder whose names differ only in case.
    SKIP_ON_WINDOWS(testing_support::kCaseTwins);
    // The search finds the file x.doc as X.DOC; the name X.DOC opens the
    // folder X.DOC, which is no file.
    TempDir dir;
    WriteFile(dir / "A.DOC", {});
    WriteFile(dir / "x.doc", {});
    testing_support::MakeFolder((dir / "X.DOC"));
    // Sorted behind the match that fails, it must not be reported.
    WriteFile(dir / "Z.DOC", {});
    RunResult run = Tambril(dir.path, {"*.doc"});
    LineList expected = NotRecognizable("A.DOC");
    // The name is announced before the file is opened, so the heading stands although no report
    // follows, and no blank line closes it.
    Add(expected, {"Report for file X.DOC", "Unanticipated error reading file X.DOC.  Aborting"});
    EXPECT_EQ(run.out, kBanner + Lines(expected));
    EXPECT_EQ(run.exitCode, 1);
}

TEST(TambrilOutcomeTest, AFullStandardOutputEndsWithError101) {
    SKIP_ON_WINDOWS("needs /dev/full, which only a POSIX host has");
    TempDir dir;
    WriteFile(dir / "A.DOC", {});
    // Writing to /dev/full fails as on a full disk. The device exists, so Run can open it like a
    // file.
    RunResult run = testing_support::Run(TAMBRIL_PATH, {"*.DOC"}, dir.path,
                                         {.standardOutput = testing_support::StandardOutput::File, .stdoutTo = "/dev/full"});
    // The message goes to standard error, the stream that still works, and the exit code is again
    // the number of the error.
    EXPECT_EQ(run.err, "Runtime error 101 at write of standard output.\r\n");
    EXPECT_EQ(run.exitCode, 101);
}

// ---- The file specification ----

// A folder tree with mixed-case host names, every file in it not a prefix
// file, so that each report is three lines.
struct Tree {
    // Declared before the constructor runs its body, so the folder exists when the tree is filled
    // and goes with the object at the end of the test.
    TempDir dir;
    Tree() {
        // Parents come before their children, since create_directory makes one level only.
        // Docs/sub.doc is a folder with a matching name, and SubOnly holds no file directly.
        for (const char* folder : {"Docs", "Docs/sub.doc", "document", "SubOnly", "SubOnly/Inner", "Long Folder"}) {
            std::filesystem::create_directory(dir / folder);
        }
        // The names cover what a search must sort out: mixed case, no extension, a leading dot,
        // and names with a space, two dots or a long extension that have no 8.3 form.
        for (const char* file : {"TOP.DOC", "Docs/letter.doc", "Docs/MEMO.doc", "Docs/Notes.txt", "Docs/.hidden.doc",
                                 "Docs/longname.docx", "Docs/a b.doc", "Docs/x.y.doc", "Docs/Readme",
                                 "document/report.tex", "document/memo.wp", "SubOnly/Inner/deep.doc",
                                 "Long Folder/inner.doc"}) {
            WriteFile(dir / file, fixture::TextBytes("text"));
        }
        // Where the host has them: no search lists a FIFO or a dangling link.
        testing_support::MakeFifo(dir / "Docs/fifo.doc");
        std::error_code refused;
        // The error code lets the constructor go on where links are refused. The target is named
        // relative to the link's own folder, so it means Docs/letter.doc.
        std::filesystem::create_symlink("letter.doc", dir / "Docs/link.doc", refused);
        std::filesystem::create_symlink("nowhere.doc", dir / "Docs/dangling.doc", refused);
    }
    // The path differs from run to run, so the cases write it as <TREE> and the test puts it in.
    std::string Dos() const { return testing_support::DosForm(dir.path); }
};

constexpr const char* kAliasesAndLinks =
    "on Windows the volume keeps its own short names, and a symbolic link needs a privilege";

struct MatchCase {
    std::string name;
    // Empty means the root of the tree.
    std::string folder;        // working folder, inside the tree
    std::string filespec;
    // Names as the reports print them: in upper case, with the drive or folder that the filespec
    // gave in front.
    std::vector<std::string> reported;  // the full names, in order
};

// Each case prints as its name in test listings and failures.
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class TambrilFilespecTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(TambrilFilespecTest, ReportsTheMatchesInOrder) {
    const MatchCase& c = GetParam();
    // The names are checked before <TREE> is replaced, so a short name within the temporary
    // folder's own path does not cause a skip. The skip returns from the test on Windows and does
    // nothing elsewhere.
    if (std::any_of(c.reported.begin(), c.reported.end(), [](const std::string& name) {
            return name.find('~') != std::string::npos || name.ends_with("LINK.DOC");
        })) {
        SKIP_ON_WINDOWS(kAliasesAndLinks);
    }
    Tree tree;
    // Copies, because the parameter is constant and the path is known only once the tree exists.
    std::string filespec = c.filespec;
    std::vector<std::string> reported = c.reported;
    auto placeTree = [&](std::string& text) {
        std::size_t at = text.find("<TREE>");
        // 6 is the length of the placeholder; text without it is left as it is.
        if (at != std::string::npos) text.replace(at, 6, tree.Dos());
    };
    placeTree(filespec);
    LineList expected;
    for (std::string& name : reported) {
        placeTree(name);
        // Every file in the tree holds plain text, so the expected output is just this short
        // report for each name. A missing, additional or misplaced match changes it.
        Add(expected, NotRecognizable(name));
    }
    RunResult run = Tambril(tree.dir / c.folder, {filespec});
    EXPECT_EQ(run.out, kBanner + Lines(expected));
    EXPECT_EQ(run.exitCode, 0);
}

// The lists for Docs also show what is left out: the hidden file, the folder sub.doc, the FIFO and
// the dangling link. A wildcard is matched against the alias, so *.DOC finds longname.docx as
// LONGNA~1.DOC. Parts that are too long are cut to eight and three characters, so
// documents\report.text reaches DOCUMENT\REPORT.TEX. A drive without a backslash means the working
// folder, and *. matches only names without an extension.
INSTANTIATE_TEST_SUITE_P(
    Matches, TambrilFilespecTest,
    ::testing::Values(
        // Names that are no 8.3 names take part by their aliases: "a b.doc"
        // is AB~1.DOC, "longname.docx" LONGNA~1.DOC, "x.y.doc" XY~1.DOC.
        MatchCase{"wildcard_here", "Docs", "*.DOC", {"AB~1.DOC", "LETTER.DOC", "LINK.DOC", "LONGNA~1.DOC", "MEMO.DOC", "XY~1.DOC"}},
        MatchCase{"wildcard_lower_case", "Docs", "*.doc", {"AB~1.DOC", "LETTER.DOC", "LINK.DOC", "LONGNA~1.DOC", "MEMO.DOC", "XY~1.DOC"}},
        MatchCase{"wildcard_in_folder", "", "docs\\*.doc", {"DOCS\\AB~1.DOC", "DOCS\\LETTER.DOC", "DOCS\\LINK.DOC", "DOCS\\LONGNA~1.DOC", "DOCS\\MEMO.DOC", "DOCS\\XY~1.DOC"}},
        MatchCase{"folder", "", "docs", {"DOCS\\AB~1.DOC", "DOCS\\LETTER.DOC", "DOCS\\LINK.DOC", "DOCS\\LONGNA~1.DOC", "DOCS\\MEMO.DOC", "DOCS\\NOTES.TXT", "DOCS\\README", "DOCS\\XY~1.DOC"}},
        MatchCase{"folder_with_backslash", "", "Docs\\", {"DOCS\\AB~1.DOC", "DOCS\\LETTER.DOC", "DOCS\\LINK.DOC", "DOCS\\LONGNA~1.DOC", "DOCS\\MEMO.DOC", "DOCS\\NOTES.TXT", "DOCS\\README", "DOCS\\XY~1.DOC"}},
        MatchCase{"alias_by_wildcard", "", "docs\\a*.do?x", {"DOCS\\AB~1.DOC"}},
        MatchCase{"alias_named", "", "docs\\longna~1.doc", {"DOCS\\LONGNA~1.DOC"}},
        MatchCase{"end_dots_dropped", "", "docs\\memo.doc.", {"DOCS\\MEMO.DOC"}},
        MatchCase{"end_dot_after_a_short_extension", "", "document\\memo.wp.", {"DOCUMENT\\MEMO.WP"}},
        MatchCase{"end_dots_without_extension", "", "docs\\readme..", {"DOCS\\README"}},
        MatchCase{"end_dots_after_a_wildcard", "", "document\\*.w?.", {"DOCUMENT\\MEMO.WP"}},
        MatchCase{"folder_by_alias", "", "longfo~1\\*.*", {"LONGFO~1\\INNER.DOC"}},
        MatchCase{"parent", "Docs", "..\\*.DOC", {"..\\TOP.DOC"}},
        MatchCase{"one_file", "", "docs\\memo.doc", {"DOCS\\MEMO.DOC"}},
        MatchCase{"absolute", "SubOnly", "<TREE>\\Docs\\Letter.Doc", {"<TREE>\\DOCS\\LETTER.DOC"}},
        MatchCase{"absolute_wildcard", "SubOnly", "<TREE>\\*.*", {"<TREE>\\TOP.DOC"}},
        MatchCase{"drive_and_wildcard", "Docs", "c:m*.*", {"C:MEMO.DOC"}},
        MatchCase{"drive_only", "document", "c:", {"C:MEMO.WP", "C:REPORT.TEX"}},
        MatchCase{"shortened_to_8_3", "", "documents\\report.text", {"DOCUMENT\\REPORT.TEX"}},
        MatchCase{"question_marks", "Docs", "?EMO.D?C", {"MEMO.DOC"}},
        MatchCase{"no_extension", "Docs", "*.", {"README"}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return info.param.name; });

// One argument that leads to no report, together with which of the two messages it must get.
struct RefusalCase {
    std::string name;
    std::string filespec;
    bool searchFails;  // else the filespec itself is refused
    bool posixOnly = false;  // a FIFO, or an alias of the layer's own
};

// Each case prints as its name in test listings and failures.
void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class TambrilRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(TambrilRefusalTest, QuotesTheArgumentAsTyped) {
    const RefusalCase& c = GetParam();
    if (c.posixOnly) SKIP_ON_WINDOWS("needs a FIFO or an alias of the layer's own, which Windows does not have");
    // The full tree is used, so a refusal comes from the argument and not from an empty folder.
    Tree tree;
    RunResult run = Tambril(tree.dir.path, {c.filespec});
    // The argument is quoted with its own case and separators, unlike the names in reports, which
    // are in upper case.
    std::string message = c.searchFails ? "Can't find or open any files matching filespec " : "Error in input file specification ";
    EXPECT_EQ(run.out, kBanner + Lines({message + c.filespec}));
    EXPECT_EQ(run.exitCode, 1);
}

// Eight folders of eight characters: 77 characters with x.doc, 76 with x.do.
const std::string kEightFolders = "abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\abcdefgh\\";

// A plain name that leads to no file, such as nosuch.doc or the dangling link, counts as an error
// in the specification, as do a misplaced colon and a forward slash. A missing folder, a wildcard
// without a match, or something that exists but is not listed, such as a hidden file, a folder or
// a FIFO, is a failed search. The two long paths mark the length limit: 8 * 9 = 72 characters plus
// 5 are refused outright, plus 4 get as far as the search.
INSTANTIATE_TEST_SUITE_P(
    Refusals, TambrilRefusalTest,
    ::testing::Values(
        RefusalCase{"missing_file", "nosuch.doc", false},
        RefusalCase{"two_letter_drive", "ab:*.doc", false},
        RefusalCase{"colon_after_drive", "a:b:*.doc", false},
        RefusalCase{"forward_slash_is_no_separator", "docs/memo.doc", false},
        RefusalCase{"seventy_seven_characters", kEightFolders + "x.doc", false},
        RefusalCase{"seventy_six_characters", kEightFolders + "x.do", true},
        RefusalCase{"missing_folder", "nodir\\x.doc", true},
        RefusalCase{"drive_a", "a:", true},
        RefusalCase{"wildcard_on_drive_a", "a:*.doc", true},
        RefusalCase{"no_match", "*.xyz", true},
        RefusalCase{"only_subfolders", "subonly", true},
        RefusalCase{"only_subfolders_with_backslash", "subonly\\", true},
        RefusalCase{"hidden_file", "docs\\.hidden.doc", true},
        RefusalCase{"folder_is_no_match", "docs\\sub.doc", true},
        RefusalCase{"special_file", "docs\\fifo.doc", true, true},
        RefusalCase{"hidden_by_alias", "docs\\hidden~1.doc", true, true},
        RefusalCase{"dangling_link", "docs\\dangling.doc", false}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
