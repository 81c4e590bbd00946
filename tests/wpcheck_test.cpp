// wpcheck end to end: every byte of its reports in the three forms, its
// exit status, its walk of trees, and its reading of the fuzz corpora set
// beside what TAMBRIL reports and what KELDOR writes for the same files.
#ifdef _WIN32
#include "platform/windows/host_headers.h"
#endif

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "fixtures/fixture.h"
#include "fuzz/harness.h"
#include "shared/text.h"
#include "tests/run_program.h"
#ifdef WP_TEST_CONTAINERS
#include "tests/container_fixtures.h"
#endif
#include "wpcheck/analysis.h"
#include "wpcheck/forms.h"

#define WPCHECK_PATH testing_support::ProgramPath(WP_WPCHECK_PLAIN, WP_WPCHECK_SANITIZED)

namespace {

using fixture::Bytes;
using fixture::Packet;
using fixture::Pattern;
using fixture::PrefixFile;
using json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

RunResult Wpcheck(const std::string& folder, const std::vector<std::string>& arguments,
                  const testing_support::RunOptions& options = {}) {
    return testing_support::Run(WPCHECK_PATH, arguments, folder, options);
}

#ifdef _WIN32
bool PortableName(const std::string& name) { return name.find('"') == std::string::npos && IsValidUtf8(name); }
#endif

// A path of a walk as the POSIX host writes it: the Windows walk joins
// with the host's own separator.
std::string Slashed(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

std::string FormatHeadFor(const std::vector<std::string>& hashes) {
    std::string head = "path,size,error,wpc,product,file_type,version,version_name,document_offset,blocks,packets,findings,"
                       "repair,prefix_change,damage,skipped,puid,mime";
    for (const std::string& name : hashes) head.append(",").append(name);
    return head.append("\r\n");
}

std::string TextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// ---- The fixtures: each shows a finding or a kind of file ----

// Four packets that fill a block; a chain ends at an empty slot, so a chain
// of more than one block needs full ones.
std::vector<Packet> FourPackets(std::uint16_t firstType, std::uint8_t seed) {
    std::vector<Packet> packets;
    for (std::uint16_t i = 0; i < 4; ++i) packets.push_back({.type = static_cast<std::uint16_t>(firstType + i), .data = Pattern(2, seed)});
    return packets;
}

std::vector<std::pair<std::string, Bytes>> Fixtures() {
    // A setup file laid out as a repair would write it.
    PrefixFile sound{.fileType = fixture::kSetup};
    sound.blocks = {{.packets = {{.type = 1, .data = Pattern(3, 1)},
                                 {.type = 2, .data = Pattern(2, 4)},
                                 {.type = 3, .data = Pattern(1, 6)},
                                 {.type = 4, .data = Pattern(4, 7)}}}};

    // Two full blocks, the second leading back to the first.
    PrefixFile loop{.minorVersion = 1};
    loop.blocks = {{.packets = FourPackets(0x100, 0x10)}, {.packets = FourPackets(0x104, 0x20), .next = 16}};
    loop.text = fixture::TextBytes("loop");

    // A full block whose successor lies behind the end of the file.
    PrefixFile cut{.minorVersion = 1};
    cut.blocks = {{.packets = FourPackets(0x100, 0x30), .next = 0x1000}};

    // One packet inside another, one inside the header and the block, a
    // deleted one, and a graphic image that claims less than it has.
    PrefixFile tangle;
    tangle.blocks = {{.packets = {{.type = 1, .data = Pattern(8, 0x40)},
                                  {.type = 1, .length = 6, .offset = 70},
                                  {.type = 0xC, .length = 4, .offset = 12},
                                  {.type = 0xFFFF, .data = Pattern(2, 0x50)}}},
                     {.packets = {{.type = 8, .data = Pattern(4, 0x60), .length = 2}}}};
    tangle.text = fixture::TextBytes("tangled");

    // A packet that runs on into the next block, and one that begins inside
    // it: block 2 lies at 72 (16, 50 and three packets of 2 bytes).
    PrefixFile into;
    into.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x80)},
                                {.type = 3, .data = Pattern(2, 0x82)},
                                {.type = 1, .data = Pattern(2, 0x84), .length = 20},
                                {.type = 1, .length = 10, .offset = 92}}},
                   {.packets = {{.type = 3, .data = Pattern(2, 0x86)}}}};

    // Text said to lie far behind the end, and a packet that runs past it.
    PrefixFile past{.documentOffset = 0x7FFF};
    past.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x70), .length = 100}}}};

    // A WPC file of a type whose prefix is not walked.
    PrefixFile printer{.fileType = fixture::kPrinterResource, .documentOffset = 16};

    // A block of type 0 ends the walk, though its successor is sound; KELDOR
    // reads on to it.
    PrefixFile typeZero;
    typeZero.blocks = {{.packets = FourPackets(0x100, 0x90), .blockType = 0}, {.packets = FourPackets(0x104, 0x98)}};
    typeZero.text = fixture::TextBytes("zero");

    // The last block's header words are not the usual ones: a repair's new
    // blocks carry them.
    PrefixFile words;
    words.blocks = {{.packets = FourPackets(0x100, 0xA0)},
                    {.packets = {{.type = 1, .data = Pattern(2, 0xA8)}}, .blockType = 0x1234, .indexCount = 7, .blockSize = 70}};
    words.text = fixture::TextBytes("words");

    // A setup file laid out as a repair would write it, with bytes behind
    // its prefix that a repair leaves out.
    PrefixFile tail = sound;
    tail.text = fixture::TextBytes("tail");

    // A WordPerfect 6 document, and a 5.0 one locked with a password: their
    // prefixes are of another shape, or not plain, and are not walked.
    PrefixFile six{.majorVersion = 2};
    six.blocks = {{.packets = FourPackets(0x100, 0xC0)}};
    six.text = fixture::TextBytes("six");
    PrefixFile locked = six;
    locked.majorVersion = 0;
    locked.encryptionKey = 0x1234;

    // The text said to begin inside the index block; and a chain that ends
    // at its first block though a second, with its packet, lies before the
    // text, reached by nothing.
    PrefixFile inBlock{.documentOffset = 40};
    inBlock.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xD0)}}}};
    inBlock.text = fixture::TextBytes("in block");
    PrefixFile lost;
    lost.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xD8)}}, .next = 0},
                   {.packets = {{.type = 1, .data = Pattern(6, 0xE0)}}}};
    lost.text = fixture::TextBytes("lost");

    // A packet whose length reads 3 GiB, as the readers take it (negative
    // as a signed number).
    PrefixFile tooLong;
    tooLong.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xF0), .length = static_cast<std::int32_t>(0xC0000000u)}}}};
    tooLong.text = fixture::TextBytes("long");

    // The second block zeroed, as by a sector gone bad: the packets behind
    // it, before the text, are reached by nothing.
    PrefixFile zeroed;
    zeroed.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xF8)}}},
                     {.packets = {}, .blockType = 0, .indexCount = 0, .blockSize = 0}};
    zeroed.text = fixture::Concat(Pattern(100, 0xFA), fixture::TextBytes("zeroed"));
    zeroed.documentOffset = fixture::PrefixEnd(zeroed) + 100;

    // A WordPerfect file of a type and a version WordPerfect never wrote.
    PrefixFile odd{.fileType = 5, .majorVersion = 0x44, .minorVersion = 1, .documentOffset = 16};

    // Deleted packets only: notes, and no damage.
    PrefixFile deleted;
    deleted.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xB0)}, {.type = 0xFFFF, .data = Pattern(2, 0xB2)}}}};
    deleted.text = fixture::TextBytes("deleted");

    std::vector<std::pair<std::string, Bytes>> all = {{"SOUND.SET", fixture::Build(sound)},
            {"odd, name.set", fixture::Build(sound)},
            {"say \"hi\".set", fixture::Build(sound)},
            {"R\x82SUM\x82.SET", fixture::Build(sound)},
            {"LOOP.DOC", fixture::Build(loop)},
            {"CUT.DOC", fixture::Build(cut)},
            {"TANGLE.DOC", fixture::Build(tangle)},
            {"INTO.DOC", fixture::Build(into)},
            {"PAST.DOC", fixture::Build(past)},
            {"TYPE0.DOC", fixture::Build(typeZero)},
            {"WORDS.DOC", fixture::Build(words)},
            {"TAIL.SET", fixture::Build(tail)},
            {"DELETED.DOC", fixture::Build(deleted)},
            {"SIX.DOC", fixture::Build(six)},
            {"LOCKED.DOC", fixture::Build(locked)},
            {"INBLOCK.DOC", fixture::Build(inBlock)},
            {"LOST.DOC", fixture::Build(lost)},
            {"ODD.WP", fixture::Build(odd)},
            {"LONG.DOC", fixture::Build(tooLong)},
            {"ZEROED.DOC", fixture::Build(zeroed)},
            {"PRINTER.PRS", fixture::Build(printer)},
            {"NOTES.TXT", fixture::TextBytes("plain text\n")}};
#ifdef _WIN32
    // Windows keeps no name that holds a quote or the bytes of a code page.
    std::erase_if(all, [](const auto& fixture) { return !PortableName(fixture.first); });
#endif
    return all;
}

// A golden form as this host gives it: on Windows without the records of
// the fixtures it cannot make, and with the text's lines ended the same.
std::string Golden(const std::string& form) {
    std::string text = TextFile(std::string(WP_WPCHECK_GOLDEN) + "/wpcheck." + form);
#ifdef _WIN32
    std::istringstream lines(text);
    std::string kept;
    bool dropping = false;
    for (std::string line; std::getline(lines, line);) {
        std::string path = line;
        for (const char* opening : {"{\"path\":\"", "\""}) {
            if (path.starts_with(opening)) path = path.substr(std::string_view(opening).size());
        }
        bool unportable = path.starts_with("say ") || path.starts_with("R\x82") || path.starts_with("R\xEF\xBF\xBD") ||
                          path.starts_with("$'R\\202");
        if (unportable) {
            dropping = true;
            continue;
        }
        if (dropping && line.starts_with("  ")) continue;  // the rest of a text record
        dropping = false;
        kept += line + "\n";
    }
    text = kept;
#endif
    return text;
}

// The fixtures in a folder, and the paths to check: every fixture and one
// that does not exist.
std::vector<std::string> WriteFixtures(const TempDir& dir) {
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : Fixtures()) {
        WriteFile(dir / name, bytes);
        paths.push_back(name);
    }
    paths.push_back("GONE.DOC");
    return paths;
}

// ---- Every byte of the three forms ----

TEST(WpcheckTest, ReportsEveryFixtureInEachFormAsTheGoldenFileHasIt) {
    TempDir dir;
    std::vector<std::string> paths = WriteFixtures(dir);
    for (const char* form : {"text", "jsonl", "csv"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> arguments = {"--format", form};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        RunResult run = Wpcheck(dir.path, arguments);
        std::string golden = std::string(WP_WPCHECK_GOLDEN) + "/wpcheck." + form;
        if (std::getenv("WP_WRITE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << run.out;
        EXPECT_EQ(run.out, Golden(form));
        EXPECT_EQ(run.err, "wpcheck: GONE.DOC: No such file or directory\n");
        EXPECT_EQ(run.exitCode, 2) << "a path that cannot be read";
        for (const auto& [name, bytes] : Fixtures()) EXPECT_EQ(ReadFile(dir / name), bytes) << name << " was changed";
    }
}

// A quote in a path, which no Windows name holds and so no fixture file
// shows: doubled in a quoted CSV field, escaped in JSON.
TEST(WpcheckFormsTest, QuotesInAPathAreEscapedInEachForm) {
    const std::string path = "odd, \"name\".set";
    struct Case {
        wpcheck::Format format;
        std::string starts;
    };
    for (const Case& c : {Case{wpcheck::Format::Csv, "\"odd, \"\"name\"\".set\",,gone,"},
                          Case{wpcheck::Format::JsonLines, "{\"path\":\"odd, \\\"name\\\".set\",\"readable\":false"}}) {
        wpcheck::Sink sink;
        wpcheck::RecordWriter writer = wpcheck::StartRecord(c.format, sink, path);
        wpcheck::WriteUnreadable(writer, "gone");
        EXPECT_TRUE(sink.text.starts_with(c.starts)) << sink.text;
    }
}

// PRONOM's identifier and MIME type come from its byte signatures alone:
// the file type, the version, the product where a signature names it, and
// bytes 14 and 15 for the 5.x documents; whatever wpcheck itself reads.
TEST(WpcheckTest, NamesThePronomFormatWhoseSignatureTheFirstBytesMatch) {
    constexpr const char* kWp = "application/vnd.wordperfect";
    auto header = [](std::uint8_t product, std::uint8_t type, std::uint8_t major, std::uint8_t minor) {
        return PrefixFile{.product = product, .fileType = type, .majorVersion = major, .minorVersion = minor};
    };
    PrefixFile reserved = header(1, fixture::kDocument, 0, 0);
    reserved.reserved = 0x0100;
    Bytes cut = fixture::Build(header(1, fixture::kDocument, 0, 0));
    cut.resize(15);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* puid;  // null: none
        const char* mime;
    };
    const std::vector<Case> cases = {
        {"WP50.DOC", fixture::Build(header(1, fixture::kDocument, 0, 0)), "x-fmt/393", kWp},
        {"OTHER50.DOC", fixture::Build(header(7, fixture::kDocument, 0, 0)), "x-fmt/393", kWp},  // any product
        {"WP51.DOC", fixture::Build(header(1, fixture::kDocument, 0, 1)), "x-fmt/394", kWp},
        {"WP52.DOC", fixture::Build(header(1, fixture::kDocument, 0, 2)), nullptr, nullptr},  // no signature
        {"RESERVED.DOC", fixture::Build(reserved), nullptr, nullptr},
        {"WP60.WPD", fixture::Build(header(1, fixture::kDocument, 2, 0)), "x-fmt/44", kWp},
        {"WP62.WPD", fixture::Build(header(1, fixture::kDocument, 2, 2)), "x-fmt/44", kWp},
        {"WP63.WPD", fixture::Build(header(1, fixture::kDocument, 2, 3)), nullptr, nullptr},
        {"OTHER60.WPD", fixture::Build(header(2, fixture::kDocument, 2, 0)), nullptr, nullptr},
        {"WPG1.WPG", fixture::Build(header(1, 0x16, 1, 0)), "x-fmt/395", nullptr},
        {"WPG2.WPG", fixture::Build(header(1, 0x16, 2, 0)), "fmt/1042", nullptr},
        {"SETUP.SET", fixture::Build(header(1, fixture::kSetup, 0, 0)), nullptr, nullptr},
        {"CUT.DOC", cut, nullptr, nullptr},
        {"PLAIN.TXT", fixture::TextBytes("plain text\n"), nullptr, nullptr},
    };
    TempDir dir;
    std::vector<std::string> arguments = {"--format", "jsonl"};
    for (const Case& c : cases) {
        WriteFile(dir / c.name, c.bytes);
        arguments.push_back(c.name);
    }
    RunResult run = Wpcheck(dir.path, arguments);
    std::istringstream lines(run.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        json record = json::parse(line);
        EXPECT_EQ(record["path"], c.name);
        EXPECT_EQ(record["puid"], c.puid == nullptr ? json() : json(c.puid));
        EXPECT_EQ(record["mime"], c.mime == nullptr ? json() : json(c.mime));
    }
}

// A list of paths gives one record a path, in its order, after the paths
// given: lines (a CR before the line end taken off, empty lines naming
// nothing) or NUL-ended names, from a file or standard input.
TEST(WpcheckTest, ChecksThePathsAListGivesInItsOrder) {
    TempDir dir;
    WriteFixtures(dir);
    WriteFile(dir / "lines.txt", fixture::TextBytes("LOOP.DOC\r\n\nSOUND.SET\nGONE.DOC\nNOTES.TXT"));
    WriteFile(dir / "names.bin", fixture::TextBytes(std::string("SOUND.SET\0NOTES.TXT\0LOOP.DOC\0", 29)));
    auto paths = [](const RunResult& run) {
        std::vector<std::string> found;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) found.push_back(json::parse(line)["path"]);
        return found;
    };
    using Paths = std::vector<std::string>;
    RunResult lines = Wpcheck(dir.path, {"--format", "jsonl", "CUT.DOC", "--files-from", "lines.txt"});
    EXPECT_EQ(paths(lines), (Paths{"CUT.DOC", "LOOP.DOC", "SOUND.SET", "GONE.DOC", "NOTES.TXT"}));
    EXPECT_EQ(lines.exitCode, 2);
    RunResult names = Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "-", "-0"},
                              {.stdinFrom = dir / "names.bin"});
    EXPECT_EQ(paths(names), (Paths{"SOUND.SET", "NOTES.TXT", "LOOP.DOC"}));
    EXPECT_EQ(names.exitCode, 1);
    // A list that cannot be read is refused before any record.
    RunResult missing = Wpcheck(dir.path, {"--files-from", "NO-LIST"});
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("wpcheck: NO-LIST: ")) << missing.err;
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(Wpcheck(dir.path, {"-0", "SOUND.SET"}).exitCode, 2) << "-0 without a list";
    // A path longer than 1 MiB is left out, with a record of the list that
    // says so, whether a line end follows it or the list ends.
    std::string overlong(1200000, 'x');
    WriteFile(dir / "long.txt", fixture::TextBytes("SOUND.SET\n" + overlong + "\nNOTES.TXT\n" + overlong));
    RunResult skipping = Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "long.txt"});
    EXPECT_EQ(paths(skipping), (Paths{"SOUND.SET", "long.txt", "NOTES.TXT", "long.txt"}));
    EXPECT_NE(skipping.out.find("holds a path longer than 1 MiB, left out"), std::string::npos);
    // One that ends just where a read of the list does: 17 reads of 64 KiB.
    WriteFile(dir / "end.txt", fixture::TextBytes(std::string(17 * 65536, 'x')));
    EXPECT_EQ(paths(Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "end.txt"})), (Paths{"end.txt"}));
}

// The hashes asked for, each once and in the order asked, over the whole
// file: across the pieces it is read in, of an empty file, and none of a
// file that cannot be read.
TEST(WpcheckTest, GivesTheFixityHashesAskedForOfEveryFile) {
    TempDir dir;
    Bytes counted(600000);
    for (std::size_t i = 0; i < counted.size(); ++i) counted[i] = static_cast<std::uint8_t>(i % 251);
    WriteFile(dir / "COUNTED.BIN", counted);
    WriteFile(dir / "EMPTY.BIN", {});
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "--hash", "sha256,md5", "--hash", "sha1", "--hash", "sha512",
                                       "--hash", "md5", "COUNTED.BIN", "EMPTY.BIN", "GONE.BIN"});
    std::istringstream lines(run.out);
    std::vector<json> records;
    std::string first;
    for (std::string line; std::getline(lines, line);) {
        if (records.empty()) first = line;
        records.push_back(json::parse(line));
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(first.ends_with(
              ",\"hashes\":{\"sha256\":\"3eec6f2df36b88a1a97c03224253e9d0c59f2696ff7b145203a5d43c736bc7e0\","
              "\"md5\":\"386e1f539b63d1f381677b9820b7124f\","
              "\"sha1\":\"1ab6ea3ecc1b7afaad799e169fa127325bfd3dc2\","
              "\"sha512\":\"9edd63a6630cc2e9df79372b63d8f6f62f6f242ec36bd195f251e95d5816247d503ea3d29780341d"
              "53760b85f1168319d09db540174f350998d184d54ef8f251\"}}")) << first;
    EXPECT_EQ(records[1]["hashes"]["sha256"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(records[2]["hashes"].is_null());
    // A column each in CSV, after the others; none without --hash.
    RunResult csv = Wpcheck(dir.path, {"--format", "csv", "--hash", "md5", "EMPTY.BIN"});
    EXPECT_TRUE(csv.out.starts_with(FormatHeadFor({"md5"}))) << csv.out;
    EXPECT_TRUE(csv.out.ends_with(",d41d8cd98f00b204e9800998ecf8427e\r\n")) << csv.out;
    EXPECT_EQ(Wpcheck(dir.path, {"--format", "jsonl", "EMPTY.BIN"}).out.find("hashes"), std::string::npos);
    EXPECT_EQ(Wpcheck(dir.path, {"--hash", "crc32", "EMPTY.BIN"}).exitCode, 2);
}

// --only-findings leaves out, whole, the records of files without
// findings, and keeps every other record as it is, in its order.
TEST(WpcheckTest, OnlyFindingsKeepsTheRecordsWithFindingsOrErrors) {
    TempDir dir;
    std::vector<std::string> arguments = WriteFixtures(dir);
    arguments.insert(arguments.begin(), {"--format", "jsonl"});
    RunResult all = Wpcheck(dir.path, arguments);
    std::string expected;
    std::istringstream lines(all.out);
    for (std::string line; std::getline(lines, line);) {
        json record = json::parse(line);
        if (!record["findings"].empty() || !record["error"].is_null()) expected += line + "\n";
    }
    arguments.insert(arguments.begin(), "--only-findings");
    RunResult some = Wpcheck(dir.path, arguments);
    EXPECT_EQ(some.out, expected);
    EXPECT_NE(some.out.find("LOOP.DOC"), std::string::npos);
    EXPECT_EQ(some.out.find("\"SOUND.SET\""), std::string::npos);
    EXPECT_EQ(some.exitCode, all.exitCode);
    EXPECT_EQ(some.err, all.err);
}

// The summary counts every file, those --only-findings leaves out too,
// by the identifier PRONOM gives, by wpcheck's own reading, and by finding.
TEST(WpcheckTest, SummaryCountsTheFilesByFormatAndFinding) {
    TempDir dir;
    auto sound = [](PrefixFile file) {
        file.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x80)}}}};
        return fixture::Build(file);
    };
    WriteFile(dir / "WP50.DOC", sound(PrefixFile{}));
    WriteFile(dir / "WP51.DOC", sound(PrefixFile{.minorVersion = 1}));
    WriteFile(dir / "SETUP.SET", sound(PrefixFile{.fileType = fixture::kSetup}));
    PrefixFile loop;
    loop.blocks = {{.packets = FourPackets(0x100, 0x90), .next = 16}};
    WriteFile(dir / "LOOP.DOC", fixture::Build(loop));
    WriteFile(dir / "NOTES.TXT", fixture::TextBytes("plain"));
    const std::vector<std::string> files = {"WP50.DOC", "WP51.DOC", "SETUP.SET", "LOOP.DOC", "NOTES.TXT", "GONE.DOC"};
    const std::string tables =
        "  by PRONOM identifier:\n"
        "    none       2\n"
        "    x-fmt/393  2\n"
        "    x-fmt/394  1\n"
        "  by product and file type:\n"
        "    WordPerfect Document  3\n"
        "    WordPerfect Setup     1\n"
        "    not a WPC file        1\n"
        "  files by finding:\n"
        "    chain-loop (damage)      1\n"
        "    no-document-text (note)  3\n";
    for (bool onlyFindings : {false, true}) {
        SCOPED_TRACE(onlyFindings ? "only findings" : "every record");
        std::vector<std::string> arguments = {"--summary", "--format", "csv"};
        if (onlyFindings) arguments.push_back("--only-findings");
        arguments.insert(arguments.end(), files.begin(), files.end());
        RunResult run = Wpcheck(dir.path, arguments);
        std::regex head(
            "wpcheck: GONE.DOC: No such file or directory\n"
            "wpcheck: 5 files checked, 1 error, 0 skipped, [0-9]+ bytes read in [0-9]+\\.[0-9] s\n");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(run.err, found, head) && found.position() == 0) << run.err;
        EXPECT_EQ(run.err.substr(static_cast<std::size_t>(found.length())), tables);
    }
}

// The fields of rows in DROID's form: every field quoted, quotes doubled.
std::vector<std::vector<std::string>> DroidRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            // Lines end in CR LF, as DROID writes them.
            row.push_back(field);
            field.clear();
            if (c == '\r') rows.push_back(std::move(row)), row.clear(), ++i;
        } else {
            ADD_FAILURE() << "a byte outside the quotes at " << i;
        }
    }
    return rows;
}

// DROID's columns in their order, a hash column named for its algorithm,
// and a row each in the walk's order: the format from the signatures, or
// none; the extension against the format's; why a path was not read.
TEST(WpcheckTest, WritesDroidsColumnsWithEveryFieldQuoted) {
    TempDir dir;
    PrefixFile wp51{.minorVersion = 1};
    wp51.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x80)}}}};
    WriteFile(dir / "WP51.DOC", fixture::Build(wp51));
#ifndef _WIN32
    WriteFile(dir / "a \"b\".wpg", fixture::Build(PrefixFile{.fileType = 0x16, .majorVersion = 1}));
#endif
    WriteFile(dir / "PICTURE.DOC", fixture::Build(PrefixFile{.fileType = 0x16, .majorVersion = 1}));
    WriteFile(dir / "NOTES.TXT", fixture::TextBytes("plain"));
    // 2001-02-03 04:05:06 UTC.
    auto written = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(981173106)));
    std::filesystem::last_write_time(dir / "WP51.DOC", written);
    std::vector<std::string> names = {"WP51.DOC", "a \"b\".wpg", "PICTURE.DOC", "NOTES.TXT", "GONE.DOC"};
#ifdef _WIN32
    names.erase(names.begin() + 1);  // no Windows name holds a quote
#endif
    std::vector<std::string> arguments = {"--format", "droid", "--hash", "md5"};
    arguments.insert(arguments.end(), names.begin(), names.end());
    RunResult run = Wpcheck(dir.path, arguments);
    std::vector<std::vector<std::string>> rows = DroidRows(run.out);
    ASSERT_EQ(rows.size(), names.size() + 1) << run.out;
    EXPECT_EQ(rows[0], (std::vector<std::string>{"ID", "PARENT_ID", "URI", "FILE_PATH", "NAME", "METHOD", "STATUS", "SIZE",
                                                 "TYPE", "EXT", "LAST_MODIFIED", "EXTENSION_MISMATCH", "MD5_HASH",
                                                 "FORMAT_COUNT", "PUID", "MIME_TYPE", "FORMAT_NAME", "FORMAT_VERSION",
                                                 "WPCHECK_SEVERITY", "WPCHECK_FINDINGS", "DELETED"}));
    for (std::size_t i = 1; i < rows.size(); ++i) {
        SCOPED_TRACE(names[i - 1]);
        std::vector<std::string>& row = rows[i];
        ASSERT_EQ(row.size(), rows[0].size());
        EXPECT_EQ(row[0], std::to_string(i));
        EXPECT_EQ(row[4], names[i - 1]);
#ifndef _WIN32
        EXPECT_EQ(row[3], dir / names[i - 1]);
        EXPECT_EQ(row[2], "file:" + dir.path + "/" + (i == 2 ? std::string("a%20%22b%22.wpg") : names[i - 1]));
#endif
        row[2] = row[3] = row[4] = row[12] = "";  // the paths and the hash
        if (names[i - 1] != "WP51.DOC") row[10] = "";  // the times the files were made
    }
    using Row = std::vector<std::string>;
    std::vector<Row> expected = {
        {"1", "", "", "", "", "Signature", "Done", "68", "File", "doc", "2001-02-03T04:05:06", "false", "", "1", "x-fmt/394",
         "application/vnd.wordperfect", "WordPerfect for MS-DOS/Windows Document", "5.1", "note", "no-document-text", "false"},
        {"2", "", "", "", "", "Signature", "Done", "16", "File", "wpg", "", "false", "", "1", "x-fmt/395", "",
         "WordPerfect Graphics Metafile", "1.0", "", "", "false"},
        {"3", "", "", "", "", "Signature", "Done", "16", "File", "doc", "", "true", "", "1", "x-fmt/395", "",
         "WordPerfect Graphics Metafile", "1.0", "", "", "false"},
        {"4", "", "", "", "", "", "Done", "5", "File", "txt", "", "false", "", "0", "", "", "", "", "", "", "false"},
        {"5", "", "", "", "", "", "Not found", "", "File", "doc", "", "", "", "", "", "", "", "", "", "", ""}};
#ifdef _WIN32
    expected.erase(expected.begin() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i][0] = std::to_string(i + 1);
#endif
    EXPECT_EQ(std::vector<Row>(rows.begin() + 1, rows.end()), expected);
}

// A walk in DROID's columns lists each folder it goes into before what the
// folder holds, whose PARENT_ID is the folder's.
TEST(WpcheckTest, DroidRowsOfAWalkNameEachEntrysFolder) {
    TempDir dir;
    testing_support::MakeFolder(dir / "tree");
    testing_support::MakeFolder(dir / "tree/sub");
    PrefixFile setup{.fileType = fixture::kSetup};
    WriteFile(dir / "tree/A.SET", fixture::Build(setup));
    WriteFile(dir / "tree/sub/B.SET", fixture::Build(setup));
    std::vector<std::vector<std::string>> rows = DroidRows(Wpcheck(dir.path, {"-r", "--format", "droid", "tree"}).out);
    ASSERT_EQ(rows.size(), 5u);
    // ID, PARENT_ID, NAME, TYPE
    std::vector<std::vector<std::string>> picked;
    for (std::size_t i = 1; i < rows.size(); ++i) picked.push_back({rows[i][0], rows[i][1], rows[i][4], rows[i][8]});
    EXPECT_EQ(picked, (std::vector<std::vector<std::string>>{{"1", "", "tree", "Folder"},
                                                             {"2", "1", "A.SET", "File"},
                                                             {"3", "1", "sub", "Folder"},
                                                             {"4", "3", "B.SET", "File"}}));
}

// Where a document's text is said to begin, against the prefix it follows:
// a summary of 20 bytes at 66, the text of 4 at 86.
TEST(WpcheckTest, TheTextsPlaceIsCheckedAgainstThePrefix) {
    using Found = std::vector<std::pair<std::string, std::string>>;  // code, message
    const std::string said = "the document text is said to begin at offset ";
    struct Case {
        std::int32_t at;
        Found found;  // but a repair's
    } cases[] = {
        {86, {}},
        {3, {{"document-offset-in-prefix", said + "3 hex, inside the header"}}},
        {65, {{"document-offset-in-prefix", said + "41 hex, inside the index block at 10 hex"}}},
        {67, {{"document-offset-in-prefix", said + "43 hex, inside the data of packet 1.1"}}},
        {87, {{"unreached-bytes", "1 byte before the document text no entry reaches, in 1 stretch: the first from 56 to 57 hex"}}},
        {90, {{"no-document-text", said + "5A hex, the end of the file: there is none"},
              {"unreached-bytes", "4 bytes before the document text no entry reaches, in 1 stretch: the first from 56 to 5A hex"}}},
        {91, {{"document-offset-past-end", said + "5B hex, behind the end of the file"}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        PrefixFile file{.documentOffset = c.at};
        file.blocks = {{.packets = {{.type = 1, .data = Pattern(20, 1)}}}};
        file.text = fixture::TextBytes("text");
        WriteFile(dir / "IN.DOC", fixture::Build(file));
        json record = json::parse(Wpcheck(dir.path, {"--format", "jsonl", "IN.DOC"}).out);
        Found found;
        for (const json& finding : record["findings"]) {
            if (finding["code"] != "repair-stops") found.emplace_back(finding["code"], finding["message"]);
        }
        EXPECT_EQ(found, c.found);
    }
}

// An output that cannot be written fails the run, whatever was to go there:
// the CSV and DROID forms' header alone, or a record.
TEST(WpcheckTest, AFullOutputIsAFailureInEveryForm) {
    SKIP_ON_WINDOWS("needs /dev/full, which only a POSIX host has");
    TempDir dir;
    WriteFixtures(dir);
    testing_support::RunOptions full;
    full.standardOutput = testing_support::StandardOutput::File;
    full.stdoutTo = "/dev/full";
    for (const char* form : {"text", "jsonl", "csv", "droid"}) {
        for (const char* file : {"SOUND.SET", "LOOP.DOC"}) {
            SCOPED_TRACE(std::string(form) + " " + file);
            RunResult run = Wpcheck(dir.path, {"--format", form, "--only-findings", file}, full);
            // A sound file leaves the text and JSON forms nothing to write.
            bool nothing = std::string(file) == "SOUND.SET" && (std::string(form) == "text" || std::string(form) == "jsonl");
            EXPECT_EQ(run.exitCode, nothing ? 0 : 2);
            EXPECT_EQ(run.err, nothing ? "" : "wpcheck: cannot write the output\n");
        }
    }
}

TEST(WpcheckTest, ExitStatusTellsSoundFilesFromFindingsFromFailures) {
    TempDir dir;
    WriteFixtures(dir);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {{"SOUND.SET", "NOTES.TXT", "PRINTER.PRS"}, 0},
        {{"SOUND.SET", "DELETED.DOC"}, 0},  // notes alone
        {{"SOUND.SET", "LOOP.DOC"}, 1},
        {{"CUT.DOC"}, 1},  // a next block past the end
        {{"LOOP.DOC", "GONE.DOC"}, 2},
        {{"--format", "xml", "SOUND.SET"}, 2},
        {{"--no-such-option", "SOUND.SET"}, 2},
        {{}, 2},
        {{"."}, 2},  // a folder without -r
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> arguments = {"--format", "csv"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Wpcheck(dir.path, arguments).exitCode, c.exitCode);
    }
    RunResult version = Wpcheck(dir.path, {"--version"});
    EXPECT_EQ(version.out, "wpcheck " WP_VERSION "\n");
    EXPECT_EQ(version.exitCode, 0);
    RunResult help = Wpcheck(dir.path, {"--help"});
    EXPECT_NE(help.out.find("--format"), std::string::npos);
    EXPECT_EQ(help.exitCode, 0);
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // The command line's own messages say whose they are.
    EXPECT_EQ(Wpcheck(dir.path, {}).err, "wpcheck: PATH is required\nRun with --help for more information.\n");
    EXPECT_TRUE(Wpcheck(dir.path, {"--no-such-option", "SOUND.SET"}).err.starts_with("wpcheck: "));
}

// Standard output is no terminal here: the form is JSON lines, and no
// progress line comes.
TEST(WpcheckTest, WritesJsonLinesWhenTheOutputIsNoTerminal) {
    TempDir dir;
    WriteFixtures(dir);
    RunResult run = Wpcheck(dir.path, {"SOUND.SET"});
    EXPECT_EQ(run.out, Wpcheck(dir.path, {"--format", "jsonl", "SOUND.SET"}).out);
    EXPECT_EQ(run.err, "");
}

// A shard's name in every record, in every form, whether the file could be
// read or not; and nothing else of the output changes.
TEST(WpcheckTest, AShardIdIsWrittenIntoEveryRecord) {
    TempDir dir;
    WriteFixtures(dir);
    std::vector<std::string> paths = {"SOUND.SET", "MISSING.DOC"};
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        return Wpcheck(dir.path, arguments).out;
    };
    std::string plain = run({"--format", "jsonl"});
    std::string tagged = run({"--format", "jsonl", "--shard-id", "shard-7"});
    std::string expected;
    for (std::size_t start = 0, end; start < plain.size(); start = end + 1) {
        end = plain.find('\n', start);
        std::string line = plain.substr(start, end - start);
        std::size_t path = line.find("\",\"") + 1;  // behind the path's value
        expected += line.substr(0, path) + ",\"shard\":\"shard-7\"" + line.substr(path) + "\n";
    }
    EXPECT_EQ(tagged, expected);
    std::string csv = run({"--format", "csv", "--shard-id", "shard-7"});
    std::string plainCsv = run({"--format", "csv"});
    std::string expectedCsv;
    for (std::size_t start = 0, end; start < plainCsv.size(); start = end + 2) {
        end = plainCsv.find("\r\n", start);
        expectedCsv += plainCsv.substr(start, end - start) + (start == 0 ? ",shard" : ",shard-7") + "\r\n";
    }
    EXPECT_EQ(csv, expectedCsv);
    std::string text = run({"--format", "text", "--shard-id", "shard-7"});
    EXPECT_NE(text.find("SOUND.SET\n  shard shard-7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MISSING.DOC\n  shard shard-7\n"), std::string::npos) << text;
    RunResult droid = Wpcheck(dir.path, {"--format", "droid", "--shard-id", "x", "SOUND.SET"});
    EXPECT_EQ(droid.exitCode, 2);
    EXPECT_EQ(droid.err, "wpcheck: --shard-id: DROID's columns have none for it\n");
}

// ---- Trees ----

TEST(WpcheckTest, WalksTreesInTheOrderOfNamesWhateverTheThreadsDo) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::vector<std::string> expected;
    // Names whose order is not the order they were made in.
    for (int folder = 9; folder >= 0; --folder) {
        std::string sub = "tree/f" + std::to_string(folder);
        std::filesystem::create_directories(dir / sub);
        for (int file = 29; file >= 0; --file) {
            std::string name = sub + "/n" + std::to_string(file);
            WriteFile(dir / name, file % 7 == 0 ? fixture::TextBytes("x") : sound);
            expected.push_back(name);
        }
    }
    WriteFile(dir / "tree/top", sound);
    expected.push_back("tree/top");
#ifndef _WIN32
    // A link back up is not followed, so the walk ends and lists every file
    // once; the link has a record of its own. Wine makes no links.
    std::filesystem::create_directory_symlink("..", dir / "tree/f3/up");
    expected.push_back("tree/f3/up");
#endif
    std::sort(expected.begin(), expected.end());

    std::string single = Wpcheck(dir.path, {"-r", "-j", "1", "--format", "csv", "tree"}).out;
    for (const char* threads : {"4", "16"}) {
        RunResult run = Wpcheck(dir.path, {"-r", "-j", threads, "--format", "csv", "tree"});
        EXPECT_EQ(run.out, single) << threads << " threads";
        EXPECT_EQ(run.exitCode, 0);
    }
    std::vector<std::string> listed;
    std::istringstream rows(single);
    std::string row;
    std::getline(rows, row);  // the header row
    while (std::getline(rows, row)) listed.push_back(Slashed(row.substr(0, row.find(','))));
    EXPECT_EQ(listed, expected);
}

// The threads may run far ahead of a slow output; every result still comes
// once, in the walk's order, and the run ends.
TEST(WpcheckTest, AnOutputSlowerThanTheThreadsLosesNothing) {
    SKIP_ON_WINDOWS("needs a non-blocking pipe, which only a POSIX host has");
    TempDir dir;
    const auto fixtures = Fixtures();
    std::filesystem::create_directories(dir / "tree");
    for (int file = 0; file < 400; ++file) {
        char name[16];
        std::snprintf(name, sizeof name, "tree/f%03d", file);
        WriteFile(dir / name, fixtures[static_cast<std::size_t>(file) % fixtures.size()].second);
    }
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const std::vector<std::string> arguments = {"-r", "-j", threads, "--format", "jsonl", "tree"};
        RunResult fast = Wpcheck(dir.path, arguments);
        ASSERT_EQ(std::count(fast.out.begin(), fast.out.end(), '\n'), 400);
        testing_support::RunOptions slow;
        slow.standardOutput = testing_support::StandardOutput::SlowNonBlockingPipe;
        slow.secondsAllowed = 60;
        RunResult run = testing_support::Run(WPCHECK_PATH, arguments, dir.path, slow);
        EXPECT_EQ(run.exitCode, fast.exitCode);
        EXPECT_TRUE(run.out == fast.out) << run.out.size() << " of " << fast.out.size() << " bytes";
    }
}

#ifdef _WIN32
// A walk goes on past the host's old limit of 260 characters, and a file
// down there is checked; the folders are made with the host's long form.
TEST(WpcheckTest, AWalkReachesFilesDeeperThan260Characters) {
    TempDir dir;
    std::string deep = dir.path;
    for (int level = 0; level < 6; ++level) {
        deep += "\\" + std::string(48, static_cast<char>('a' + level));
        ASSERT_TRUE(std::filesystem::create_directory(L"\\\\?\\" + std::filesystem::path(deep).wstring())) << deep;
    }
    std::ofstream(std::filesystem::path(L"\\\\?\\" + std::filesystem::path(deep + "\\SOUND.SET").wstring()), std::ios::binary)
        .write(reinterpret_cast<const char*>(Fixtures().front().second.data()),
               static_cast<std::streamsize>(Fixtures().front().second.size()));
    ASSERT_GT(deep.size(), 260u);
    RunResult run = Wpcheck(dir.path, {"-r", "--format", "csv", dir.path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\r\n" + deep + "\\SOUND.SET,76,,yes,"), std::string::npos) << run.out;
    RunResult one = Wpcheck(dir.path, {"--format", "csv", deep + "\\SOUND.SET"});
    EXPECT_NE(one.out.find(",76,,yes,"), std::string::npos) << one.out << one.err;
}

// A name that is not valid UTF-16 comes back exactly: as UTF-8 would write
// its lone surrogate, in pathBytes, and the file is read by it.
TEST(WpcheckTest, ANameThatIsNotValidUtf16IsKeptExactly) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree");
    std::wstring name = std::filesystem::path(dir / "tree").wstring() + L"\\lone" + wchar_t(0xD800) + L".SET";
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this volume keeps no name that is not valid UTF-16";
    DWORD written = 0;
    ::WriteFile(file, sound.data(), static_cast<DWORD>(sound.size()), &written, nullptr);
    ::CloseHandle(file);
    RunResult run = Wpcheck(dir.path, {"-r", "--format", "jsonl", "tree"});
    json record = json::parse(run.out.substr(0, run.out.find('\n')));
    if (!record.contains("pathBytes")) GTEST_SKIP() << "this volume gave the name back as valid UTF-16: " << record["path"];
    EXPECT_EQ(fuzzing::Base64Decoded(record["pathBytes"].get<std::string>()), "tree\\lone\xED\xA0\x80.SET");
    EXPECT_EQ(record["size"], 76) << run.out;
}

// Hidden and system files are walked like the others, and their records
// name the attributes.
TEST(WpcheckTest, HiddenAndSystemFilesAreListedWithTheirAttributes) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree");
    const std::vector<std::pair<std::string, DWORD>> files = {
        {"HIDDEN.SET", FILE_ATTRIBUTE_HIDDEN}, {"PLAIN.SET", 0}, {"SYSTEM.SET", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
    for (const auto& [name, attributes] : files) {
        std::wstring path = std::filesystem::path(dir / ("tree/" + name)).wstring();
        WriteFile(dir / ("tree/" + name), sound);
        if (attributes != 0) ::SetFileAttributesW(path.c_str(), attributes);
        if ((::GetFileAttributesW(path.c_str()) & attributes) != attributes) GTEST_SKIP() << "this volume keeps no attributes";
    }
    RunResult run = Wpcheck(dir.path, {"-r", "--format", "jsonl", "tree"});
    std::vector<std::string> seen;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        json record = json::parse(line);
        seen.push_back(record["path"].get<std::string>() + " " + (record.contains("attributes") ? record["attributes"].dump() : "-"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tree\\HIDDEN.SET [\"hidden\"]", "tree\\PLAIN.SET -",
                                              "tree\\SYSTEM.SET [\"hidden\",\"system\"]"}));
    RunResult text = Wpcheck(dir.path, {"--format", "text", "tree\\SYSTEM.SET"});
    EXPECT_TRUE(text.out.starts_with("tree\\SYSTEM.SET\n  attributes: hidden,system\n  76 bytes")) << text.out;
}
#endif

TEST(WpcheckTest, AFolderThatCannotBeListedIsReportedAndTheWalkGoesOn) {
    if (!testing_support::CanRunAsOtherUser()) GTEST_SKIP() << "needs a user whom the folder's mode keeps out";
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree/closed");
    WriteFile(dir / "tree/a", sound);
    WriteFile(dir / "tree/z", sound);
    std::filesystem::permissions(dir / "tree/closed", std::filesystem::perms::none);
    std::filesystem::permissions(dir.path, std::filesystem::perms::all);
    testing_support::RunOptions options;
    options.asOtherUser = true;
    RunResult run = testing_support::Run(WPCHECK_PATH, {"-r", "--format", "csv", "tree"}, dir.path, options);
    std::filesystem::permissions(dir / "tree/closed", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "wpcheck: tree/closed: Permission denied\n");
    EXPECT_NE(run.out.find("\r\ntree/a,76,,yes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r\ntree/closed,,Permission denied,,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r\ntree/z,76,,yes"), std::string::npos) << run.out;
}

TEST(WpcheckTest, AWalkStaysOnItsFileSystemUnlessAsked) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree/mounted");
    WriteFile(dir / "tree/a", sound);
    WriteFile(dir / "b", sound);
    // A file system of its own at tree/mounted, seen by this run alone.
    std::string script =
        "cp b tree/mounted/b; "
        "\"$0\" -r --format csv tree; echo \"exit $?\"; \"$0\" -r --cross-file-systems --format csv tree; echo \"exit $?\"";
    RunResult run;
    if (!testing_support::RunWithPrivateTmpfs("tree/mounted", script, WPCHECK_PATH, dir.path, run)) {
        GTEST_SKIP() << "no private tmpfs on this machine: " << run.err;
    }
    std::string head = "path,size,error,wpc,product,file_type,version,version_name,document_offset,blocks,packets,findings,"
                       "repair,prefix_change,damage,skipped,puid,mime\r\n";
    std::string row = ",76,,yes,WordPerfect,Setup,0.0,WordPerfect 5.0,76,1,4,,unchanged,0,no,,,\r\n";
    std::string notWalked = "tree/mounted,,,,,,,,,,,,,,,a folder of another file system (--cross-file-systems walks it),,\r\n";
    EXPECT_EQ(run.out, head + "tree/a" + row + notWalked + "exit 0\n" + head + "tree/a" + row + "tree/mounted/b" + row + "exit 0\n");
}

// ---- The picture ----

TEST(WpcheckTest, DrawsOneFilesLayoutWithALegendAndNeverOverItsInput) {
    TempDir dir;
    WriteFixtures(dir);
    RunResult run = Wpcheck(dir.path, {"--format", "csv", "--map", "tangle.svg", "TANGLE.DOC"});
    EXPECT_EQ(run.exitCode, 1);
    std::string svg = TextFile(dir / "tangle.svg");
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg;
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    // Each kind met is drawn and named in the legend.
    for (const char* kind : {"header", "index block", "summary, defaults, flags", "deleted packet", "graphic image data",
                             "other packet", "overlap", "document text"}) {
        EXPECT_NE(svg.find(std::string(">") + kind + "</text>"), std::string::npos) << kind;
    }
    Bytes input = ReadFile(dir / "TANGLE.DOC");
    for (const char* picture : {"TANGLE.DOC", "./TANGLE.DOC"}) {
        RunResult refused = Wpcheck(dir.path, {"--map", picture, "TANGLE.DOC"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("never written"), std::string::npos) << refused.err;
        EXPECT_EQ(ReadFile(dir / "TANGLE.DOC"), input);
    }
    EXPECT_EQ(Wpcheck(dir.path, {"--map", "two.svg", "TANGLE.DOC", "SOUND.SET"}).exitCode, 2);
    // A file that cannot be read has no picture.
    EXPECT_EQ(Wpcheck(dir.path, {"--map", "gone.svg", "GONE.DOC"}).exitCode, 2);
    EXPECT_FALSE(testing_support::FileExists(dir / "gone.svg"));
}

// ---- The JSON fields, as the schema describes them ----

// Checks a value against the part of JSON Schema the schema file uses;
// returns what does not fit, or nothing.
std::string Misfit(const json& value, const json& schema, const json& root, const std::string& where) {
    if (schema.contains("$ref")) {
        std::string ref = schema["$ref"];
        std::string misfit = Misfit(value, root["$defs"][ref.substr(ref.rfind('/') + 1)], root, where);
        if (!misfit.empty()) return misfit;
    }
    if (schema.contains("oneOf")) {
        int fits = 0;
        for (const json& choice : schema["oneOf"]) fits += Misfit(value, choice, root, where).empty() ? 1 : 0;
        return fits == 1 ? "" : where + ": fits " + std::to_string(fits) + " of its choices";
    }
    if (schema.contains("const") && value != schema["const"]) return where + ": is not " + schema["const"].dump();
    if (schema.contains("enum") && std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end()) {
        return where + ": is none of " + schema["enum"].dump();
    }
    if (schema.contains("type")) {
        json types = schema["type"].is_array() ? schema["type"] : json::array({schema["type"]});
        bool fits = false;
        for (const std::string type : types) {
            fits = fits || (type == "null" && value.is_null()) || (type == "boolean" && value.is_boolean()) ||
                   (type == "integer" && value.is_number_integer()) || (type == "string" && value.is_string()) ||
                   (type == "array" && value.is_array()) || (type == "object" && value.is_object());
        }
        if (!fits) return where + ": is not of type " + types.dump();
    }
    if (schema.contains("minimum") && value.is_number() && value < schema["minimum"]) return where + ": is below its minimum";
    if (value.is_object() && schema.contains("properties")) {
        for (const std::string name : schema.value("required", json::array())) {
            if (!value.contains(name)) return where + ": has no " + name;
        }
        for (auto field = value.begin(); field != value.end(); ++field) {
            const std::string& name = field.key();
            if (!schema["properties"].contains(name)) {
                if (schema.value("additionalProperties", true)) continue;
                return where + ": has " + name + ", which is not described";
            }
            std::string misfit = Misfit(field.value(), schema["properties"][name], root, where + "." + name);
            if (!misfit.empty()) return misfit;
        }
    }
    if (value.is_array() && schema.contains("items")) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::string misfit = Misfit(value[i], schema["items"], root, where + "[" + std::to_string(i) + "]");
            if (!misfit.empty()) return misfit;
        }
    }
    return {};
}

TEST(WpcheckTest, EveryObjectFitsTheSchemaAndEveryFindingCodeIsDescribed) {
    json schema = json::parse(TextFile(WP_WPCHECK_SCHEMA));
    ASSERT_TRUE(schema.contains("$defs"));
    // A schema that takes anything proves nothing: it must refuse these.
    EXPECT_NE(Misfit(json::parse(R"({"path":"x","extra":1})"), schema, schema, "$"), "");
    EXPECT_NE(Misfit(json::parse(R"({"code":"no-such-code","message":"m"})"), schema["$defs"]["finding"], schema, "$"), "");

    TempDir dir;
    std::vector<std::string> arguments = WriteFixtures(dir);
#ifdef _WIN32
    const std::string corpus = std::string("Z:") + WP_CORPUS;  // wine's drive for the root of the host
#else
    const std::string corpus = WP_CORPUS;
#endif
    arguments.insert(arguments.begin(), {"--format", "jsonl", "--hash", "sha1", "-r", corpus});
    RunResult run = Wpcheck(dir.path, arguments);
    std::istringstream lines(run.out);
    std::string line;
    std::set<std::string> codes;
    int objects = 0;
    while (std::getline(lines, line)) {
        json object = json::parse(line);
        EXPECT_EQ(Misfit(object, schema, schema, "$"), "") << line;
        for (const json& finding : object["findings"]) codes.insert(finding["code"]);
        ++objects;
    }
    EXPECT_GT(objects, 50);
#ifdef WP_TEST_CONTAINERS
    // Containers opened: a member's fields and a container's, a deleted
    // file of a disk image, a web archive's record, and one cut short.
    using container_fixture::Kind;
    fixture::Bytes setup = fixture::Build(PrefixFile{.fileType = fixture::kSetup, .blocks = {{.packets = {{.type = 1, .data = {1}}}}}});
    fixture::Bytes tar = container_fixture::Archive(Kind::Tar, {{"A/ONE.SET", setup}, {"B/TWO.SET", fixture::Pattern(5000, 1)}});
    WriteFile(dir / "whole.tar", tar);
    WriteFile(dir / "cut.tar", fixture::Bytes(tar.begin(), tar.begin() + 2048 + 512 + 100));  // in B/TWO.SET's bytes
    WriteFile(dir / "site.warc", container_fixture::Warc({{"resource", "http://example.org/ONE.SET", "application/octet-stream", setup}}, false));
    std::string error;
    fixture::Bytes floppy = container_fixture::Floppy(dir.path, {{"ONE.SET", setup}, {"GONE.SET", setup}}, {"GONE.SET"}, error);
    ASSERT_FALSE(floppy.empty()) << error;
    WriteFile(dir / "floppy.img", floppy);
    std::istringstream opened(Wpcheck(dir.path, {"-z", "--format", "jsonl", "whole.tar", "cut.tar", "site.warc", "floppy.img"}).out);
    std::set<std::string> keys;
    while (std::getline(opened, line)) {
        json object = json::parse(line);
        EXPECT_EQ(Misfit(object, schema, schema, "$"), "") << line;
        for (const json& finding : object["findings"]) codes.insert(finding["code"]);
        for (auto field = object.begin(); field != object.end(); ++field) keys.insert(field.key());
    }
    for (const char* key : {"containers", "container", "shortName", "deleted", "targetUri"}) EXPECT_TRUE(keys.count(key)) << key;
#else
    codes.insert("container-damaged");  // no container is opened on this host
#endif
    // A chain longer than the overlap checks follow: 65537 blocks of four
    // packets of one byte each.
    PrefixFile longChain;
    longChain.blocks.assign(65537, {.packets = {{.type = 1, .data = {1}}, {.type = 1, .data = {2}}, {.type = 1, .data = {3}},
                                                {.type = 1, .data = {4}}}});
    WriteFile(dir / "LONG.DOC", fixture::Build(longChain));
    std::string row = Wpcheck(dir.path, {"--format", "csv", "LONG.DOC"}).out;
    row = row.substr(row.find("\r\n") + 2);
    std::vector<std::string> fields;
    for (std::size_t start = 0, comma; start <= row.size(); start = comma + 1) {
        comma = std::min(row.find(',', start), row.size());
        fields.push_back(row.substr(start, comma - start));
    }
    ASSERT_GT(fields.size(), 11u) << row;
    std::istringstream longCodes(fields[11]);
    for (std::string code; std::getline(longCodes, code, ';');) codes.insert(code);
    EXPECT_TRUE(codes.count("checks-limited")) << fields[11];
    // The fixtures and corpora between them show every code the schema has.
    std::set<std::string> described;
    for (const json& choice : schema["$defs"]["finding"]["properties"]["code"]["oneOf"]) described.insert(choice["const"]);
    EXPECT_EQ(codes, described);
    // The man page names each of them too.
    std::string manual = TextFile(WP_WPCHECK_MANUAL);
    for (const std::string& code : described) {
        std::string roff = std::regex_replace(code, std::regex("-"), "\\-");
        EXPECT_NE(manual.find(".B " + roff + "\n"), std::string::npos) << code;
    }
}

// ---- Two readers of one prefix ----

// Every file of the committed corpora, as the programs would meet it.
std::vector<std::pair<std::string, Bytes>> CorpusFiles() {
    std::vector<std::pair<std::string, Bytes>> files;
    for (const char* folder : {"tambril", "keldor"}) {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(WP_CORPUS) + "/" + folder)) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            Bytes bytes = ReadFile(path.string());
            if (std::string(folder) == "keldor") {
                fuzzing::KeldorInput input = fuzzing::SplitKeldorInput(bytes.data(), bytes.size());
                bytes.assign(input.file, input.file + input.fileSize);
            }
            files.emplace_back(std::string(folder) + "/" + path.filename().string(), bytes);
        }
    }
    for (auto& fixture : Fixtures()) files.push_back(fixture);
    return files;
}

json Check(const TempDir& dir, const std::string& name) {
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", name});
    return json::parse(run.out);
}

std::uint32_t Field(const json& value) { return static_cast<std::uint32_t>(value.get<std::int64_t>()); }

// The blocks and entries of TAMBRIL's report, a line each.
std::vector<std::string> TambrilChain(const std::string& report) {
    static const std::regex block(R"(  Index Block (\d+) beginning at ([0-9A-F]+) hex)");
    static const std::regex entry(R"(   Index No. (\d) at ([0-9A-F]+) hex)");
    static const std::regex type(R"(    points to data packet type (.*))");
    // TAMBRIL gives the length signed in decimal, wpcheck unsigned: its hex
    // form is the unsigned one.
    static const std::regex length(R"(    of length ([0-9A-F]+) hex \(-?\d+ decimal\))");
    static const std::regex offset(R"(    beginining at offset ([0-9A-F]+) hex)");
    std::vector<std::string> chain;
    std::istringstream lines(report);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (line.ends_with('\r')) line.pop_back();
        if (std::regex_match(line, m, block)) {
            chain.push_back("block " + m[1].str() + " at " + m[2].str());
        } else if (std::regex_match(line, m, entry)) {
            chain.push_back("entry " + m[1].str() + " at " + m[2].str());
        } else if (std::regex_match(line, m, type)) {
            chain.back() += ": " + m[1].str();
        } else if (std::regex_match(line, m, length)) {
            chain.back() += ", " + std::to_string(std::stoul(m[1].str(), nullptr, 16)) + " bytes";
        } else if (std::regex_match(line, m, offset)) {
            chain.back() += " at " + m[1].str();
        }
    }
    return chain;
}

std::vector<std::string> WpcheckChain(const json& report) {
    std::vector<std::string> chain;
    for (const json& block : report["blocks"]) {
        chain.push_back("block " + block["number"].dump() + " at " + HexText(Field(block["offset"])));
        for (const json& packet : report["packets"]) {
            if (packet["block"] != block["number"]) continue;
            chain.push_back("entry " + packet["index"].dump() + " at " + HexText(Field(packet["entryAt"])) + ": " +
                            packet["description"].get<std::string>() + ", " + packet["length"].dump() + " bytes at " +
                            HexText(Field(packet["offset"])));
        }
    }
    return chain;
}

TEST(WpcheckTest, ListsTheBlocksAndPacketsThatTambrilReportsForEveryCorpusFile) {
    TempDir dir;
    int walked = 0;
    for (const auto& [name, bytes] : CorpusFiles()) {
        SCOPED_TRACE(name);
        WriteFile(dir / "IN.DOC", bytes);
        json report = Check(dir, "IN.DOC");
        // A prefix behind a key, or of WordPerfect 6's shape, TAMBRIL walks
        // as a 5.x one; wpcheck walks none.
        if (report["encrypted"] == true || (report["version"].is_object() && report["version"]["major"].get<int>() >= 2)) {
            EXPECT_TRUE(report["blocks"].empty());
            continue;
        }
        RunResult tambril = testing_support::Run(TAMBRIL_PATH, {"IN.DOC"}, dir.path);
        EXPECT_EQ(WpcheckChain(report), TambrilChain(tambril.out)) << tambril.out;
        walked += report["blocks"].empty() ? 0 : 1;
    }
    EXPECT_GT(walked, 20);
}

// What wpcheck says a repair would do is what KELDOR does: the bytes it
// writes, whether it stops, and the size of the new prefix.
TEST(WpcheckTest, PredictsWhatKeldorWritesForEveryCorpusFile) {
    TempDir dir;
    int changed = 0;
    for (const auto& [name, bytes] : CorpusFiles()) {
        SCOPED_TRACE(name);
        WriteFile(dir / "IN.DOC", bytes);
        json report = Check(dir, "IN.DOC");
        if (report["repair"].is_null()) continue;  // KELDOR takes no such file
        std::filesystem::remove(dir / "OUT.DOC");
        RunResult keldor = testing_support::Run(KELDOR_PATH, {"IN.DOC", "OUT.DOC"}, dir.path);
        const json& repair = report["repair"];
        Bytes predicted = wpcheck::PredictedRepair(bytes.size(), [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
            std::size_t n = offset >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - offset);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
            return n;
        });
        bool stopped = keldor.err.find("Runtime error 100") != std::string::npos ||
                       keldor.err.find("Problem with input file") != std::string::npos;
        EXPECT_EQ(repair["fails"].get<bool>(), stopped) << keldor.err;
        if (stopped) {
            // A run that stops leaves no file, and none is foretold.
            EXPECT_FALSE(std::filesystem::exists(dir / "OUT.DOC"));
            EXPECT_EQ(predicted, Bytes{});
            continue;
        }
        EXPECT_EQ(ReadFile(dir / "OUT.DOC"), predicted);
        EXPECT_TRUE(keldor.err.ends_with("DONE\r\n")) << keldor.err;
        Bytes written = ReadFile(dir / "OUT.DOC");
        EXPECT_EQ(repair["changes"].get<bool>(), written != bytes);
        ASSERT_GE(written.size(), fixture::kHeaderBytes);
        EXPECT_EQ(repair["prefixAfter"], fixture::I32At(written, fixture::kDocumentOffsetAt));
        changed += repair["changes"].get<bool>() ? 1 : 0;
    }
    EXPECT_GT(changed, 10);
}

}  // namespace
