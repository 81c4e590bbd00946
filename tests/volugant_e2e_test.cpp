// VOLUGANT end to end: the printer name and the font list of printer
// resource files built from a description, and each message at its place.
#include <gtest/gtest.h>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Bytes;
using fixture::FontList;
using fixture::PrinterResourceFile;
using testing_support::Lines;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kBanner = testing_support::Banner("VOLUGANT");

// The folder is the working directory of the run, so arguments name files relative to it. Both
// output streams are captured.
RunResult Volugant(const std::string& folder, const std::vector<std::string>& arguments) {
    return testing_support::Run(VOLUGANT_PATH, arguments, folder);
}

// A printer whose one font list lies behind the section of pair 1.
PrinterResourceFile OfficeLaser(std::uint16_t firstSpan = 100) {
    // The list lies where section pair 1 ends: its offset 0x20 and length 0x10 give FontBase +
    // 0x30. FontBase is 150 with the default firstSpan, so the entry table starts at byte 198. The
    // position is computed from this very file, so firstSpan has to be set before it.
    PrinterResourceFile file;
    file.firstSpan = firstSpan;
    file.nameBlock = fixture::NameBlock("Office Laser 12");
    file.sections[0] = {0x20, 0x10};
    file.lists = {{.at = fixture::FontBase(file) + 0x30, .entrySize = 8, .entryCount = 2,
                   .fonts = {"Courier 10cpi", "Helvetica 12pt", "Times Roman 10pt Italic"}}};
    return file;
}

// The file name is fixed to the one ListFile writes; tests that type another name replace the
// first line.
std::vector<std::string> Heading(const std::string& printer) {
    return {"Input file is LASER.PRS", "", " Printer identified as " + printer, ""};
}

// With no fonts the listing still has its title and the blank line after it.
std::vector<std::string> Listing(const std::string& printer, const std::vector<std::string>& fonts) {
    std::vector<std::string> lines = Heading(printer);
    lines.push_back(" Resource List: ");
    lines.push_back("");
    lines.insert(lines.end(), fonts.begin(), fonts.end());
    return lines;
}

// The folder is gone when this returns; the result holds its own copy of the output.
RunResult ListFile(const Bytes& bytes) {
    TempDir dir;
    WriteFile(dir / "LASER.PRS", bytes);
    return Volugant(dir.path, {"LASER.PRS"});
}

TEST(VolugantTest, ListsThePrinterAndItsFonts) {
    RunResult run = ListFile(fixture::Build(OfficeLaser()));
    EXPECT_EQ(run.out, kBanner + Lines(Listing("Office Laser 12", {"Courier 10cpi", "Helvetica 12pt", "Times Roman 10pt Italic"})));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, 0);
}

// A printer file's names are its maker's bytes: written as they stand to a
// file or a pipe, and on a terminal quoted where a terminal would obey them.
TEST(VolugantTest, NamesThatHoldEscapeSequencesAreQuotedOnATerminalOnly) {
    PrinterResourceFile file = OfficeLaser();
    file.nameBlock = fixture::NameBlock("Laser\x1B[2J");
    // The literal is split after \x07 because a hex escape takes every hex digit that follows, and
    // the C of Courier is one.
    file.lists[0].fonts = {"\x1B]0;owned\x07" "Courier", "Helvetica 12pt", "Times Roman 10pt Italic"};
    TempDir dir;
    WriteFile(dir / "LASER.PRS", fixture::Build(file));
    RunResult piped = Volugant(dir.path, {"LASER.PRS"});
    EXPECT_EQ(piped.out, kBanner + Lines(Listing("Laser\x1B[2J", {"\x1B]0;owned\x07" "Courier", "Helvetica 12pt",
                                                                  "Times Roman 10pt Italic"})));
    // Skipping here rather than at the top keeps the check of the redirected output alive on
    // Windows.
    SKIP_ON_WINDOWS("gives the program a terminal, which only a POSIX host does here");
    RunResult watched = testing_support::Run(VOLUGANT_PATH, {"LASER.PRS"}, dir.path,
                                             {.standardOutput = testing_support::StandardOutput::Terminal});
    // The quoted form is the shell's $'...', with \E for byte 0x1B and \a for byte 0x07. A name
    // without control characters, such as Helvetica 12pt, is still found as it stands.
    EXPECT_NE(watched.out.find(" Printer identified as $'Laser\\E[2J'"), std::string::npos) << watched.out;
    EXPECT_NE(watched.out.find("$'\\E]0;owned\\aCourier'"), std::string::npos) << watched.out;
    EXPECT_NE(watched.out.find("Helvetica 12pt"), std::string::npos) << watched.out;
    // The rule behind the quoting: no raw escape byte may reach the terminal, from whichever name.
    EXPECT_EQ(watched.out.find('\x1B'), std::string::npos) << watched.out;
    EXPECT_EQ(watched.exitCode, 0);
}

TEST(VolugantTest, AnythingButOneArgumentShowsTheSyntax) {
    TempDir dir;
    // None of these files exists, so the syntax line also shows that the arguments are counted
    // before a file is looked for.
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{}, {"A.PRS", "B.PRS"}}) {
        RunResult run = Volugant(dir.path, arguments);
        EXPECT_EQ(run.out, kBanner + Lines({"SYNTAX: VOLUGANT Infile"}));
        EXPECT_EQ(run.exitCode, 1);
    }
}

TEST(VolugantTest, TheArgumentIsPrintedAsTypedAndFoundWithoutRegardToCase) {
    TempDir dir;
    testing_support::MakeFolder((dir / "Printers"));
    WriteFile(dir / "Printers/office.Prs", fixture::Build(OfficeLaser()));
    // Both spellings differ in case from the stored folder and file, and one uses a backslash and
    // the other a slash as separator.
    for (const char* typed : {"printers\\OFFICE.prs", "PRINTERS/office.PRS"}) {
        RunResult run = Volugant(dir.path, {typed});
        std::vector<std::string> lines = Listing("Office Laser 12", {"Courier 10cpi", "Helvetica 12pt", "Times Roman 10pt Italic"});
        // The first line repeats the argument with its own case and separator, not the name as
        // stored.
        lines[0] = std::string("Input file is ") + typed;
        EXPECT_EQ(run.out, kBanner + Lines(lines));
    }
}

TEST(VolugantTest, APrinterFileWithALongNameIsReachedByItsAliasAndByItsName) {
    SKIP_ON_WINDOWS(testing_support::kOwnAliases);
    TempDir dir;
    WriteFile(dir / "Office Laser 12.prs", fixture::Build(OfficeLaser()));
    // The stored name has 15 characters before its dot, too many for a DOS name of 8. The alias
    // takes its first six letters, ~1 and the extension, and is matched in either case.
    for (const char* typed : {"OFFICE~1.PRS", "office~1.prs"}) {
        RunResult run = Volugant(dir.path, {typed});
        std::vector<std::string> lines = Listing("Office Laser 12", {"Courier 10cpi", "Helvetica 12pt", "Times Roman 10pt Italic"});
        lines[0] = std::string("Input file is ") + typed;
        EXPECT_EQ(run.out, kBanner + Lines(lines));
    }
}

struct Case {
    // Becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores and must be unique within its suite.
    std::string name;
    Bytes file;
    std::vector<std::string> lines;  // after the banner
    int exitCode = 0;                // 1 when the run ends with a message
};

// Each case prints as its name in test listings and failures.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class VolugantCaseTest : public ::testing::TestWithParam<Case> {};

// Shared by the Failures, Choices and PrinterNames suites. Messages are expected on standard
// output after whatever was already printed, and standard error stays empty even when the run
// fails.
TEST_P(VolugantCaseTest, PrintsWhatWasReadThenItsMessage) {
    RunResult run = ListFile(GetParam().file);
    EXPECT_EQ(run.out, kBanner + Lines(GetParam().lines));
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitCode, GetParam().exitCode);
}

// Takes a copy, so one built file can be cut many times. A size beyond the end would pad with
// zeros instead of cutting.
Bytes Cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<std::string> With(std::vector<std::string> lines, const std::string& last) {
    lines.push_back(last);
    return lines;
}

// Expected where a file ends before a block the program needs, unlike kTrouble, which is expected
// when the file is complete but no section pair is in use.
const std::string kEnd = "Unexpected End of File on Input";
const std::string kTrouble = "Having trouble with file. Fonts not listed.";
const std::vector<std::string> kFonts = {"Courier 10cpi", "Helvetica 12pt", "Times Roman 10pt Italic"};

std::vector<Case> FailureCases() {
    PrinterResourceFile laser = OfficeLaser();
    Bytes whole = fixture::Build(laser);
    std::uint32_t base = fixture::FontBase(laser);
    std::uint32_t table = laser.lists[0].at;
    // The descriptor follows the entry table: 6 bytes of header and two entries of 8 bytes put it
    // 22 bytes behind the table, at byte 220 when the table is at 198. The sizes must agree with
    // the list that OfficeLaser describes.
    std::uint32_t descriptor = table + 6 + 2 * 8;

    PrinterResourceFile document = laser;
    document.fileType = fixture::kDocument;
    PrinterResourceFile noPair = laser;
    // The font list stays in the file; only the pair that leads to it is emptied, so the message
    // comes from the lack of a pair and not of a list.
    noPair.sections[0] = {};
    PrinterResourceFile bareStart;  // 64 bytes: the name block is empty and read as such
    bareStart.printerNameSize = 0;

    // The cases follow the order in which the file is read. A cut in the start block or the name
    // block leaves no heading, while every later failure prints the heading first and then its
    // message.
    return {
        {"file_of_63_bytes", Cut(whole, 63), {kEnd}, 1},
        {"document", fixture::Build(document), {"Input file is not a PRS file"}, 1},
        {"only_the_start_block", Cut(fixture::Build(bareStart), 64), With(Heading(""), kEnd), 1},
        {"name_block_cut_short", Cut(whole, 64 + 5), {kEnd}, 1},
        {"section_table_cut_short", Cut(whole, base + 15), With(Heading("Office Laser 12"), kEnd), 1},
        {"no_pair_in_use", fixture::Build(noPair), With(Heading("Office Laser 12"), kTrouble), 1},
        {"entry_table_header_cut_short", Cut(whole, table + 5), With(Heading("Office Laser 12"), kEnd), 1},
        {"list_descriptor_cut_short", Cut(whole, descriptor + 27), With(Heading("Office Laser 12"), kEnd), 1},
        {"list_cut_short", Cut(whole, whole.size() - 1), With(Heading("Office Laser 12"), kEnd), 1},
    };
}

INSTANTIATE_TEST_SUITE_P(Failures, VolugantCaseTest, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Font lists at other places, each naming the place it stands for, so that
// the listing shows which one was taken.
FontList ListAt(std::uint32_t at, const std::string& tag) {
    return {.at = at, .entrySize = 4, .entryCount = 1, .fonts = {tag}};
}

std::vector<Case> ChoiceCases() {
    std::vector<Case> cases;
    auto add = [&](const std::string& name, PrinterResourceFile file, std::vector<std::string> lines) {
        // The exit code is left at its default of 0, so each case added here must be a run that
        // succeeds.
        cases.push_back({name, fixture::Build(file), std::move(lines)});
    };
    PrinterResourceFile base = OfficeLaser();
    // Taken before the pairs and lists are cleared. From here on each case has only those it sets
    // itself.
    std::uint32_t fontBase = fixture::FontBase(base);
    base.lists = {};
    base.sections = {};

    PrinterResourceFile all = base;
    // Each pair leads to its offset plus its length: 0x30, 0x50, 0x70 and 0x90 behind the font
    // base. With all four in use the last one wins.
    all.sections = {{{0x20, 0x10}, {0x40, 0x10}, {0x60, 0x10}, {0x80, 0x10}}};
    all.lists = {ListAt(fontBase + 0x30, "pair 1"), ListAt(fontBase + 0x50, "pair 2"),
                 ListAt(fontBase + 0x70, "pair 3"), ListAt(fontBase + 0x90, "pair 4")};
    add("all_four_pairs_in_use", all, Listing("Office Laser 12", {"pair 4"}));

    PrinterResourceFile third = base;
    // An offset of 0xFFFF marks a pair as unused, which rules out pairs 2 and 4, but a length of
    // 0xFFFF does not. Pair 3 then leads to 0x30 + 0xFFFF = 0x1002F; a sum kept in 16 bits would
    // wrap to 0x2F and miss the list.
    third.sections = {{{0x20, 0x10}, {0xFFFF, 0x10}, {0x30, 0xFFFF}, {0xFFFF, 0x20}}};
    third.lists = {ListAt(fontBase + 0x30, "pair 1"), ListAt(fontBase + 0x30 + 0xFFFF, "pair 3")};
    add("pair_3_with_length_FFFF", third, Listing("Office Laser 12", {"pair 3"}));

    // None in use: the words at bytes 20 and 22 point the way, made odd.
    PrinterResourceFile candidate = base;
    candidate.word20 = 0x41;
    candidate.word22 = 0x1F;  // fontBase 150 + 0x60 is even: the table lies one further
    candidate.lists = {ListAt(fontBase + 0x61, "further candidate")};
    add("further_candidate_made_odd", candidate, Listing("Office Laser 12", {"further candidate"}));
    // 0x41 + 0x20 is 0x61, and 150 + 0x61 = 247 is odd already, so nothing is added. The case
    // before reaches the same byte from 246.
    candidate.word22 = 0x20;
    candidate.lists = {ListAt(fontBase + 0x61, "further candidate, odd")};
    add("further_candidate_odd", candidate, Listing("Office Laser 12", {"further candidate, odd"}));

    PrinterResourceFile noEntries = base;
    noEntries.sections[0] = {0x20, 0x10};
    // The table takes entrySize times entryCount bytes, here 500 * 0 = 0, so the descriptor comes
    // right after the header. Skipping even one entry would miss it.
    noEntries.lists = {{.at = fontBase + 0x30, .entrySize = 500, .entryCount = 0, .fonts = {"right behind"}}};
    add("entry_count_0", noEntries, Listing("Office Laser 12", {"right behind"}));

    PrinterResourceFile empty = noEntries;
    // An empty list is no failure: the title is printed, no message follows and the exit code is
    // 0.
    empty.lists[0].fonts = {};
    add("list_size_0", empty, Listing("Office Laser 12", {}));

    PrinterResourceFile blank = noEntries;
    // An entry of length 0 prints as an empty line and does not end the list.
    blank.lists[0].fonts = {"first", "", "third"};
    add("entry_of_length_0", blank, Listing("Office Laser 12", {"first", "", "third"}));

    PrinterResourceFile farList = noEntries;
    // The list is placed away from its descriptor, so it is found only by following the offset.
    farList.lists[0].listOffset = 3000;
    farList.lists[0].fonts = {"far behind the descriptor"};
    add("list_offset", farList, Listing("Office Laser 12", {"far behind the descriptor"}));

    // The list's last entry says 9 characters, and the list holds 3 of them.
    PrinterResourceFile overrun = noEntries;
    overrun.lists[0].fonts = {"whole"};
    overrun.lists[0].extra = {9, 'a', 'b', 'c'};
    // The z bytes lie in the file behind the list's end. A reader that trusted the length 9 would
    // print abczzzzzz instead of abc.
    overrun.lists[0].extra.resize(20, 'z');
    // 6 bytes for "whole" with its length byte, and 4 for the length byte 9 and the three
    // characters that still belong to the list.
    overrun.lists[0].listSize = 6 + 4;
    add("entry_running_past_the_list", overrun, Listing("Office Laser 12", {"whole", "abc"}));

    // More than 10000 bytes of list: every font is listed.
    PrinterResourceFile large = noEntries;
    large.lists[0].fonts = {};
    std::vector<std::string> fonts;
    // Each entry takes 28 bytes and the digits of its number, so the 500 entries come to 15390
    // bytes.
    for (int i = 0; i < 500; ++i) fonts.push_back("Font number " + std::to_string(i) + " of a long list");
    large.lists[0].fonts = fonts;
    add("list_of_more_than_10000_bytes", large, Listing("Office Laser 12", fonts));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Choices, VolugantCaseTest, ::testing::ValuesIn(ChoiceCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

std::vector<Case> NameCases() {
    std::vector<Case> cases;
    // size is the length the file states for its name block, which may differ from the block's
    // real one; nullopt leaves it to the fixture.
    auto add = [&](const std::string& name, Bytes block, std::optional<std::uint16_t> size, const std::string& shown) {
        PrinterResourceFile file = OfficeLaser(400);  // room for a name block of 300 bytes
        file.nameBlock = std::move(block);
        file.printerNameSize = size;
        cases.push_back({name, fixture::Build(file), Listing(shown, kFonts)});
    };
    // A block of 300 bytes: 256 are read. The report line, a text of at most
    // 255 characters, holds the first 232 of the name.
    Bytes longName = fixture::Concat(fixture::NameBlock(std::string(255, 'N')), Bytes(44, 'X'));
    // The 23 are the characters of " Printer identified as " with its blanks, which share the
    // line's 255 with the name.
    add("size_over_256", longName, 300, std::string(255 - 23, 'N'));
    // The length byte says 12, but a block of 6 bytes holds only that byte and five characters, so
    // the name ends at "Laser".
    add("length_byte_beyond_the_block", fixture::NameBlock("Laser Writer"), 6, "Laser");
    add("size_0", fixture::NameBlock("Unread"), 0, "");
    // Here the length byte rules: it says 5, and the 20 bytes behind the name are not shown.
    add("block_larger_than_the_name", fixture::Concat(fixture::NameBlock("Short"), Bytes(20, 'x')), std::nullopt, "Short");
    return cases;
}

INSTANTIATE_TEST_SUITE_P(PrinterNames, VolugantCaseTest, ::testing::ValuesIn(NameCases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(VolugantTest, AFileThatCannotBeOpened) {
    TempDir dir;
    testing_support::MakeFolder((dir / "FOLDER.PRS"));
    // The folder does exist under its name, yet it cannot be opened as a file and gets the same
    // message as a missing one.
    for (const char* name : {"MISSING.PRS", "FOLDER.PRS"}) {
        RunResult run = Volugant(dir.path, {name});
        EXPECT_EQ(run.out, kBanner + Lines({"Unable to find or open input file"}));
        EXPECT_EQ(run.exitCode, 1);
    }
}

}  // namespace
