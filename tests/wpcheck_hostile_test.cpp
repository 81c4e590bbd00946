// wpcheck under hostile archives: files shaped to make it take memory or
// time, names shaped to fool what shows them, and entries of a walk that
// are no files. A bad file is one record with its reason; the run goes on.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "fuzz/harness.h"
#include "tests/wpcheck_support.h"

namespace {

using fixture::Bytes;
using fixture::PrefixFile;
using json = nlohmann::json;
using wpcheck_support::JsonLines;
using wpcheck_support::Wpcheck;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::StandardOutput;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr long kMemoryLimitKiB = 64 * 1024;

bool Sanitized() {
    const char* variant = std::getenv("WP_TEST_VARIANT");
    return variant != nullptr && std::string(variant) == "sanitized";
}

Bytes SoundSetup() {
    PrefixFile sound{.fileType = fixture::kSetup};
    sound.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(3, 1)}, {.type = 2, .data = fixture::Pattern(2, 4)},
                                 {.type = 3, .data = fixture::Pattern(1, 6)}, {.type = 4, .data = fixture::Pattern(4, 7)}}}};
    return fixture::Build(sound);
}

struct HostileCase {
    std::string name;
    std::string file;
    int exitCode;  // 1: the file has damage
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

class WpcheckHostileTest : public ::testing::TestWithParam<HostileCase> {
protected:
    static void SetUpTestSuite() {
        folder = new TempDir;
        WriteFile(*folder / "SOUND.SET", SoundSetup());
        // A thousand kept entries that each point at the whole file: a
        // repair would write a thousand times the file.
        WriteFile(*folder / "REUSED1.DOC", fixture::ReusedPacketDocument(250, 1u << 20));
        WriteFile(*folder / "REUSED8.DOC", fixture::ReusedPacketDocument(250, 8u << 20));
        // The same over 2 GiB, whose text is a hole.
        std::string sparsePath = *folder / "SPARSE.DOC";
        WriteFile(sparsePath, fixture::ReusedPacketPrefix(250, 0x7FFFFFFF));
        std::filesystem::resize_file(sparsePath, 0x7FFFFFFF);
        // 200,000 blocks in 2 MB.
        WriteFile(*folder / "CHAIN.DOC", fixture::TightChain(200000));
        WriteFile(*folder / "NOTES.TXT", fixture::TextBytes("plain text\n"));
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }
    static TempDir* folder;
};

TempDir* WpcheckHostileTest::folder = nullptr;

// Each form, with memory measured; then all three files in one run under a
// limit of address space, whose other records must all come.
TEST_P(WpcheckHostileTest, TakesBoundedMemoryAndEndsNoRun) {
    const HostileCase& c = GetParam();
    for (const char* form : {"jsonl", "csv", "text"}) {
        SCOPED_TRACE(form);
        RunOptions options;
        options.standardOutput = StandardOutput::File;
        options.stdoutTo = "/dev/null";
        options.secondsAllowed = 120;
        RunResult run = Wpcheck(folder->path, {"--format", form, c.file}, options);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, "");
        // The sanitizers' own memory is no measure of the program's.
        // Measured apart from this test's own memory, and measured at all.
        if (!Sanitized() && testing_support::MeasuresPeakMemory()) {
            EXPECT_LE(run.peakKiB, kMemoryLimitKiB);
            EXPECT_GT(run.peakKiB, 0);
        }
    }
    RunOptions limited;
    limited.secondsAllowed = 120;
    // The sanitizers reserve more address space than any limit leaves.
    if (!Sanitized()) limited.addressSpaceLimit = 1L << 30;
    RunResult run = Wpcheck(folder->path, {"--format", "csv", "SOUND.SET", c.file, "NOTES.TXT"}, limited);
    EXPECT_EQ(run.exitCode, c.exitCode);
    std::istringstream rows(run.out);
    std::vector<std::string> paths;
    for (std::string row; std::getline(rows, row);) paths.push_back(row.substr(0, row.find(',')));
    EXPECT_EQ(paths, (std::vector<std::string>{"path", "SOUND.SET", c.file, "NOTES.TXT"}));
}

INSTANTIATE_TEST_SUITE_P(Shapes, WpcheckHostileTest,
                         ::testing::Values(HostileCase{"reused_packet_1_MiB", "REUSED1.DOC", 1},
                                           HostileCase{"reused_packet_8_MiB", "REUSED8.DOC", 1},
                                           HostileCase{"reused_packet_2_GiB_sparse", "SPARSE.DOC", 1},
                                           HostileCase{"chain_of_200000_blocks", "CHAIN.DOC", 0}),
                         [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

TEST(WpcheckVerdictTest, ManyFindingsOfOneCodeAreSummedUp) {
    TempDir dir;
    WriteFile(dir / "REUSED.DOC", fixture::ReusedPacketDocument(30, 4096));
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"--format", "jsonl", "REUSED.DOC"}).out);
    ASSERT_EQ(records.size(), 1u);
    int overlaps = 0;
    json summary;
    for (const json& finding : records[0]["findings"]) {
        if (finding["code"] != "packet-overlaps-packet") continue;
        ++overlaps;
        if (finding.contains("count")) summary = finding;
    }
    // 120 packets over the same bytes: 119 overlaps, 20 listed and the rest summed.
    EXPECT_EQ(overlaps, 21);
    EXPECT_EQ(summary["count"], 99);
    EXPECT_EQ(summary["severity"], "damage");
    EXPECT_EQ(records[0]["damage"], true);
}

// The repair's document offset is what KELDOR would write in the 32-bit
// field, however far past 2 GiB its prefix runs.
TEST(WpcheckVerdictTest, TheForecastOffsetIsTheOneTheHeaderWouldHold) {
    TempDir dir;
    // The text, empty, at the end of the file: every packet runs to it.
    Bytes huge = fixture::ReusedPacketPrefix(250, 0x7FFFFFFF);
    fixture::PutI32(huge, fixture::kDocumentOffsetAt, 0x7FFFFFFF);
    WriteFile(dir / "HUGE.DOC", huge);
    std::filesystem::resize_file(dir / "HUGE.DOC", 0x7FFFFFFF);
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"--format", "jsonl", "HUGE.DOC"}).out);
    ASSERT_EQ(records.size(), 1u);
    // 16 + 250 blocks of 50 + 1000 packets of 2^31 - 1 bytes, kept in 32 bits.
    std::uint64_t prefix = 16 + 250 * 50 + 1000 * std::uint64_t{0x7FFFFFFF};
    auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(prefix));
    EXPECT_EQ(records[0]["repair"]["prefixAfter"], wrapped);
    EXPECT_EQ(records[0]["repair"]["changes"], true);
}

TEST(WpcheckVerdictTest, AnAbsurdThreadCountIsHeldToAFewAProcessor) {
    TempDir dir;
    WriteFile(dir / "SOUND.SET", SoundSetup());
    RunResult run = Wpcheck(dir.path, {"-j", "4294967295", "--format", "csv", "SOUND.SET"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("\r\nSOUND.SET,76,"), std::string::npos) << run.out;
    // The sanitizers reserve more address space than the limit below leaves:
    // the cramped run is the plain build's alone.
    if (Sanitized()) return;
    // Room for the program but for no thread's stack: the work is done
    // without them.
    RunOptions cramped;
    cramped.addressSpaceLimit = 20L << 20;
    run = Wpcheck(dir.path, {"-j", "64", "--format", "csv", "SOUND.SET"}, cramped);
    EXPECT_LT(run.exitCode, 128) << "ended by a signal";
    EXPECT_NE(run.out.find("\r\nSOUND.SET,"), std::string::npos) << run.out << run.err;
}

// A disk that fails to read a file, put in by a shim loaded before the C
// library: the file could not be read, whatever part of it fails and
// whether it is hashed, and the run says so in its exit status. A failing
// read is never taken for the end of the file.
TEST(WpcheckVerdictTest, AFileTheHostFailsToReadIsAnErrorNotItsEnd) {
#ifndef WP_FAILING_READS
    GTEST_SKIP() << "needs a shim loaded before the C library, which only a POSIX host loads";
#else
    TempDir dir;
    PrefixFile document;
    document.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(100, 1)}}}};
    document.text = fixture::Pattern(400, 2);
    WriteFile(dir / "BAD.DOC", fixture::Build(document));
    WriteFile(dir / "SOUND.SET", SoundSetup());
    struct Case {
        const char* from;
        std::vector<std::string> options;
    } cases[] = {{"0", {}}, {"100", {}}, {"100", {"--hash", "md5"}}, {"0", {"--only-findings"}}, {"100", {"--only-findings"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("from byte ") + c.from + (c.options.empty() ? "" : ", " + c.options[0]));
        // A file that cannot be read is among those with findings; the sound one is not.
        bool onlyFindings = !c.options.empty() && c.options[0] == "--only-findings";
        std::vector<std::string> words = {"LD_PRELOAD=" WP_FAILING_READS, "WP_FAIL_READS_OF=" + dir / "BAD.DOC",
                                          std::string("WP_FAIL_READS_FROM=") + c.from,
                                          // The sanitizers' runtime wants to be loaded first.
                                          "ASAN_OPTIONS=verify_asan_link_order=0", WPCHECK_PATH, "--format", "jsonl"};
        words.insert(words.end(), c.options.begin(), c.options.end());
        words.insert(words.end(), {"BAD.DOC", "SOUND.SET"});
        RunResult run = testing_support::Run("/usr/bin/env", words, dir.path);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        std::vector<json> records = JsonLines(run.out);
        ASSERT_EQ(records.size(), onlyFindings ? 1u : 2u) << run.out;
        EXPECT_EQ(records[0]["readable"], false);
        EXPECT_EQ(records[0]["error"], "could not be read: Input/output error");
        if (!onlyFindings) {
            EXPECT_EQ(records[1]["readable"], true);
        }
        EXPECT_EQ(run.err, "wpcheck: BAD.DOC: could not be read: Input/output error\n");
    }
#endif
}

// A record too long to wait for its end has gone on in part when the read
// fails: it ends there, and the error's record follows on a line of its own.
TEST(WpcheckVerdictTest, AReadThatFailsAfterPartOfTheRecordWentOnEndsIt) {
#ifndef WP_FAILING_READS
    GTEST_SKIP() << "needs a shim loaded before the C library, which only a POSIX host loads";
#else
    TempDir dir;
    // 20,000 blocks, 10 bytes apart: the reads fail from the 4,000th on,
    // when the record's first 400 KiB have gone on.
    WriteFile(dir / "CHAIN.DOC", fixture::TightChain(20000));
    WriteFile(dir / "SOUND.SET", SoundSetup());
    const std::string error = "could not be read: Input/output error";
    for (const char* form : {"jsonl", "text"}) {
        SCOPED_TRACE(form);
        RunResult run = testing_support::Run(
            "/usr/bin/env",
            {"LD_PRELOAD=" WP_FAILING_READS, "WP_FAIL_READS_OF=" + dir / "CHAIN.DOC",
             "WP_FAIL_READS_FROM=" + std::to_string(fixture::kHeaderBytes + 10 * 4000), "ASAN_OPTIONS=verify_asan_link_order=0",
             WPCHECK_PATH, "--format", form, "CHAIN.DOC", "SOUND.SET"},
            dir.path);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.err, "wpcheck: CHAIN.DOC: " + error + "\n");
        // The part that went on, then the error's record and the next.
        std::string follows = std::string(form) == "text" ? "CHAIN.DOC\n  " + error + "\nSOUND.SET\n"
                                                          : "{\"path\":\"CHAIN.DOC\",\"readable\":false,";
        std::size_t cut = run.out.find("\n" + follows);
        ASSERT_NE(cut, std::string::npos) << run.out.substr(run.out.size() - std::min<std::size_t>(run.out.size(), 2000));
        std::string part = run.out.substr(0, cut + 1);
        EXPECT_GT(part.size(), 256u * 1024) << "the record's first part went on";
        EXPECT_TRUE(part.starts_with(std::string(form) == "text" ? "CHAIN.DOC\n" : "{\"path\":\"CHAIN.DOC\",\"readable\":true,"));
        EXPECT_EQ(part.find("\n\n"), std::string::npos) << "no blank line";
        EXPECT_EQ(part.find("\"repair\""), std::string::npos) << "the record stops where its part stops";
        EXPECT_EQ(part.find("keldor:"), std::string::npos) << "the record stops where its part stops";
        if (std::string(form) == "jsonl") {
            EXPECT_EQ(std::count(part.begin(), part.end(), '\n'), 1);
            std::vector<json> records = JsonLines(run.out.substr(cut + 1));
            ASSERT_EQ(records.size(), 2u);
            EXPECT_EQ(records[0]["error"], error);
            EXPECT_EQ(records[1]["path"], "SOUND.SET");
        }
    }
#endif
}

// A file that cannot be analysed is one record that says why; the records
// before and after it are whole.
TEST(WpcheckVerdictTest, AFileThatCannotBeAnalysedIsOneRecord) {
    TempDir dir;
    WriteFile(dir / "SOUND.SET", SoundSetup());
    WriteFile(dir / "NOTES.TXT", fixture::TextBytes("plain text\n"));
    const char* failing = testing_support::ProgramPath(WP_WPCHECK_FAILING_FORECAST_PLAIN, WP_WPCHECK_FAILING_FORECAST_SANITIZED);
    RunResult run = testing_support::Run(failing, {"--format", "jsonl", "NOTES.TXT", "SOUND.SET", "NOTES.TXT"}, dir.path);
    std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 3u) << run.out;
    EXPECT_EQ(records[0]["readable"], true);
    EXPECT_EQ(records[1]["path"], "SOUND.SET");
    EXPECT_EQ(records[1]["error"], "could not be analysed: out of memory");
    EXPECT_EQ(records[2]["readable"], true);
    EXPECT_EQ(run.err, "wpcheck: SOUND.SET: could not be analysed: out of memory\n");
    EXPECT_EQ(run.exitCode, 2);
}

// ---- Entries that are no files ----

TEST(WpcheckWalkTest, EveryEntryOfAWalkHasARecord) {
    SKIP_ON_WINDOWS("needs a FIFO and symbolic links, which wine does not make");
    TempDir dir;
    std::filesystem::create_directories(dir / "tree/folder");
    WriteFile(dir / "tree/document", SoundSetup());
    ASSERT_TRUE(testing_support::MakeFifo(dir / "tree/fifo"));
    std::filesystem::create_symlink("nowhere", dir / "tree/dangling");
    std::filesystem::create_directory_symlink("folder", dir / "tree/link");
    RunResult run = Wpcheck(dir.path, {"-r", "--format", "jsonl", "tree"}, {.secondsAllowed = 30});
    std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 4u) << run.out;
    auto field = [](const json& value) { return value.is_null() ? std::string("-") : value.get<std::string>(); };
    std::vector<std::string> seen;
    for (const json& record : records) {
        seen.push_back(record["path"].get<std::string>() + ": " + field(record["error"]) + " / " + field(record["skipped"]));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tree/dangling: a symbolic link that leads nowhere / -",
                                              "tree/document: - / -",
                                              "tree/fifo: not a regular file / -",
                                              "tree/link: - / a symbolic link to a folder (not followed)"}));
    // The FIFO and the link that leads nowhere could not be read.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "wpcheck: tree/dangling: a symbolic link that leads nowhere\nwpcheck: tree/fifo: not a regular file\n");
}

// ---- Names ----

const std::string kControlName = "a\x1b]0;owned\x07\nb.set";  // sets a terminal's title, and breaks the line
const std::string kLatinName = "R\x82SUM\x82.SET";           // a DOS-era name in a code page, not UTF-8
constexpr const char* kNoSuchNames = "Windows keeps no control character in a name, and no name in a code page";

TEST(WpcheckNameTest, JsonGivesBackTheExactBytesOfEveryPath) {
    SKIP_ON_WINDOWS(kNoSuchNames);
    TempDir dir;
    for (const std::string& name : {kControlName, kLatinName, std::string("plain.set")}) WriteFile(dir / name, SoundSetup());
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"--format", "jsonl", kControlName, kLatinName, "plain.set"}).out);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]["path"], kControlName);
    EXPECT_FALSE(records[0].contains("pathBytes"));
    EXPECT_EQ(records[1]["path"], "R\xEF\xBF\xBDSUM\xEF\xBF\xBD.SET");
    EXPECT_EQ(fuzzing::Base64Decoded(records[1]["pathBytes"].get<std::string>()), kLatinName);
    EXPECT_FALSE(records[2].contains("pathBytes"));
}

TEST(WpcheckNameTest, NoByteATerminalObeysReachesIt) {
    SKIP_ON_WINDOWS(kNoSuchNames);
    TempDir dir;
    WriteFile(dir / kControlName, SoundSetup());
    const std::string gone = "gone\x1b[2J.set";
    RunResult run = Wpcheck(dir.path, {"--format", "text", kControlName, kLatinName, gone});
    const std::string shown = "$'a\\E]0;owned\\a\\nb.set'";
    EXPECT_TRUE(run.out.starts_with(shown + "\n  76 bytes")) << run.out;
    EXPECT_NE(run.out.find("$'R\\202SUM\\202.SET'\n  cannot be read"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "wpcheck: $'R\\202SUM\\202.SET': No such file or directory\nwpcheck: $'gone\\E[2J.set': No such file or directory\n");
    for (const std::string* text : {&run.out, &run.err}) {
        for (char c : *text) {
            auto code = static_cast<unsigned char>(c);
            EXPECT_TRUE(code == '\n' || (code >= 0x20 && code != 0x7F)) << "byte " << int{code};
        }
    }
}

TEST(WpcheckNameTest, ThePictureIsWellFormedXmlForAnyName) {
    SKIP_ON_WINDOWS(kNoSuchNames);
    if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xmllint (libxml2-utils)";
    TempDir dir;
    for (const std::string& name : {kControlName, kLatinName}) {
        SCOPED_TRACE(name);
        WriteFile(dir / name, SoundSetup());
        std::filesystem::remove(dir / "map.svg");
        EXPECT_EQ(Wpcheck(dir.path, {"--format", "csv", "--map", "map.svg", name}).exitCode, 0);
        EXPECT_EQ(std::system(("xmllint --noout '" + (dir / "map.svg") + "'").c_str()), 0);
    }
}

// ---- The picture's place ----

TEST(WpcheckPictureTest, IsRefusedAtOnceWhereItCannotGoAndWrittenWhole) {
    TempDir dir;
    WriteFile(dir / "SOUND.SET", SoundSetup());
    testing_support::MakeFolder(dir / "folder.svg");
#ifdef _WIN32
    // Wine makes no FIFO and no link; a device has a name of its own.
    const std::vector<std::pair<const char*, const char*>> refusals = {
        {"folder.svg", "not a regular file"}, {"NUL", "not a regular file"}, {"SOUND.SET", "the file checked; it is never written"}};
    const int kEntries = 3;  // SOUND.SET, the folder and map.svg
#else
    ASSERT_TRUE(testing_support::MakeFifo(dir / "fifo.svg"));
    std::filesystem::create_symlink("SOUND.SET", dir / "link.svg");
    const std::vector<std::pair<const char*, const char*>> refusals = {
        {"fifo.svg", "not a regular file"}, {"folder.svg", "not a regular file"},
        {"/dev/null", "not a regular file"}, {"link.svg", "the file checked; it is never written"}};
    const int kEntries = 5;  // SOUND.SET, the FIFO, the folder, the link and map.svg
#endif
    for (auto [picture, why] : refusals) {
        SCOPED_TRACE(picture);
        RunResult run = Wpcheck(dir.path, {"--map", picture, "SOUND.SET"}, {.secondsAllowed = 20});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "") << "the file is not read";
        EXPECT_EQ(run.err, std::string("wpcheck: ") + picture + ": " + why + "\n");
    }
    EXPECT_EQ(testing_support::ReadFile(dir / "SOUND.SET"), SoundSetup());
    // An earlier picture is replaced whole, and nothing is left beside it.
    WriteFile(dir / "map.svg", fixture::TextBytes("an older picture"));
    EXPECT_EQ(Wpcheck(dir.path, {"--format", "csv", "--map", "map.svg", "SOUND.SET"}).exitCode, 0);
    std::string svg;
    for (std::uint8_t byte : testing_support::ReadFile(dir / "map.svg")) svg += static_cast<char>(byte);
    EXPECT_TRUE(svg.starts_with("<svg ") && svg.ends_with("</svg>\n")) << svg;
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path)) ++entries;
    EXPECT_EQ(entries, kEntries);
}

}  // namespace
