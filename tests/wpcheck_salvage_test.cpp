// wpcheck --repair-into: a copy of each damaged document that a reader
// opens again, proven with libwpd's wpd2text where the host has it; the
// copies written only inside the folder given, never over a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>

#include "tests/wpcheck_support.h"
#include "wpcheck/salvage.h"
#ifdef WP_TEST_CONTAINERS
#include "tests/container_fixtures.h"
#endif

namespace {

using namespace wpcheck_support;

const std::string kWords = "Dear Ada, the harvest came in early this year and the barn is full to its roof.";

// A letter over three blocks: block 1 at 16, its four packets' data behind
// it; block 2 behind that data; block 3 holds one style and ends the
// prefix. The text follows.
PrefixFile Letter() {
    PrefixFile letter{.minorVersion = 1};
    letter.blocks = {
        {.packets = {{.type = 1, .data = fixture::TextBytes("A letter to Ada about the harvest")},
                     {.type = 6, .data = {0xFF, 0xFF, 0x00, 0x13, 0x37, 0x00, 0x00, 0x00}},
                     {.type = 0xC, .data = Pattern(20, 0x20)},
                     {.type = 3, .data = Pattern(10, 0x30)}}},
        {.packets = {{.type = 0x101, .data = Pattern(30, 0x40)},
                     {.type = 0x102, .data = Pattern(24, 0x60)},
                     {.type = 0x201, .data = Pattern(12, 0x80)},
                     {.type = 8, .data = {0, 0}}}},
        {.packets = {{.type = 0x103, .data = Pattern(16, 0x90)}}},
    };
    letter.text = fixture::TextBytes(kWords);
    return letter;
}

// Where the letter's fields lie, from its own layout.
std::size_t BlockAt(const PrefixFile& file, std::size_t number) {
    std::size_t at = fixture::kHeaderBytes;
    for (std::size_t b = 1; b < number; ++b) {
        at += fixture::kBlockBytes;
        for (const Packet& packet : file.blocks[b - 1].packets) at += packet.data.size();
    }
    return at;
}
std::size_t EntryAt(const PrefixFile& file, std::size_t block, std::size_t index) {
    return BlockAt(file, block) + fixture::kEntryBytes * index;
}

struct DamageCase {
    std::string name;
    std::function<void(const PrefixFile&, Bytes&)> damage;
    std::string from;                  // "keldor", "salvage", or "" where no copy is written
    std::vector<std::string> changes;  // the salvage's, in order
    std::string refused;               // where none is written: a piece of why
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

std::vector<DamageCase> DamageCases() {
    using fixture::PutI32;
    auto documentOffset = [](std::int32_t at) {
        return [at](const PrefixFile&, Bytes& bytes) { PutI32(bytes, fixture::kDocumentOffsetAt, at); };
    };
    return {
        {"next_block_past_the_end",
         [](const PrefixFile& f, Bytes& b) { PutI32(b, BlockAt(f, 2) + fixture::kNextBlockAt, 0x7FFFFFF0); }, "salvage",
         {"chain-ended"}, ""},
        {"chain_loops_back", [](const PrefixFile& f, Bytes& b) { PutI32(b, BlockAt(f, 2) + fixture::kNextBlockAt, 16); },
         "keldor", {}, ""},
        {"document_offset_past_the_end", documentOffset(5000), "salvage", {"document-offset-moved"}, ""},
        {"document_offset_negative", documentOffset(-8), "salvage", {"document-offset-moved"}, ""},
        {"document_offset_inside_the_summary", documentOffset(70), "salvage", {"document-offset-moved"}, ""},
        {"style_packet_past_the_end",
         [](const PrefixFile& f, Bytes& b) { PutI32(b, EntryAt(f, 2, 1) + fixture::kPacketOffsetAt, 0x10000); }, "salvage",
         {"packet-dropped"}, ""},
        {"summary_over_an_index_block",
         [](const PrefixFile& f, Bytes& b) {
             PutI32(b, EntryAt(f, 1, 1) + fixture::kPacketOffsetAt, static_cast<std::int32_t>(BlockAt(f, 2)));
         },
         "keldor", {}, ""},
        // One packet that runs into the text is what is wrong, not the offset.
        {"style_runs_into_the_text",
         [](const PrefixFile& f, Bytes& b) { PutI32(b, EntryAt(f, 3, 1) + fixture::kPacketLengthAt, 16 + 40); }, "salvage",
         {"packet-dropped"}, ""},
        // A next-block offset gone astray into the text, where no index block lies.
        {"next_block_into_the_text",
         [](const PrefixFile& f, Bytes& b) { PutI32(b, BlockAt(f, 2) + fixture::kNextBlockAt, fixture::PrefixEnd(f) + 4); },
         "salvage", {"chain-ended"}, ""},
        // Inside a style's data: packets that run past the end, and no text.
        {"cut_inside_the_prefix", [](const PrefixFile& f, Bytes& b) { b.resize(BlockAt(f, 2) + 60); }, "", {},
         "its text is gone"},
    };
}

// The words a reader gives of a file; none where it does not open it.
std::string ReaderWords(const TempDir& dir, const std::string& name) {
#ifdef WP_WPD2TEXT
    RunResult run = testing_support::Run(WP_WPD2TEXT, {name}, dir.path);
    if (run.exitCode != 0) return "(does not open)";
    std::istringstream text(run.out);
    std::string words;
    for (std::string word; text >> word;) words += (words.empty() ? "" : " ") + word;
    return words;
#else
    (void)dir;
    (void)name;
    return kWords;
#endif
}

class WpcheckSalvageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(WpcheckSalvageTest, EachDamagedLettersCopyOpensWithItsWords) {
    const DamageCase& c = GetParam();
    TempDir dir;
    PrefixFile letter = Letter();
    Bytes bytes = fixture::Build(letter);
    c.damage(letter, bytes);
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "in/LETTER.WP", bytes);
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "--repair-into", "out", "in/LETTER.WP"});
    ASSERT_EQ(run.exitCode, 1) << run.err;
    json record = json::parse(run.out);
    ASSERT_TRUE(record["damage"].get<bool>());
    const json& salvage = record["salvage"];
    ASSERT_TRUE(salvage.is_object()) << run.out;
    EXPECT_EQ(salvage["tool"], "wpcheck " WP_VERSION);
    EXPECT_TRUE(std::regex_match(salvage["time"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    std::string copy = dir / "out/in/LETTER.WP";
    if (c.from.empty()) {
        EXPECT_TRUE(salvage["copy"].is_null());
        EXPECT_EQ(salvage["changes"], json::array()) << "nothing is changed where nothing is written";
        EXPECT_NE(salvage["refused"].get<std::string>().find(c.refused), std::string::npos) << salvage["refused"];
        EXPECT_FALSE(std::filesystem::exists(dir / "out/in"));
        return;
    }
    ASSERT_TRUE(salvage["copy"].is_string()) << run.out;
    EXPECT_EQ(Slashed(salvage["copy"]), "out/in/LETTER.WP");
    EXPECT_EQ(salvage["from"], c.from);
    std::vector<std::string> changes;
    for (const json& change : salvage["changes"]) changes.push_back(change["change"]);
    EXPECT_EQ(changes, c.changes);
    Bytes written = ReadFile(copy);
    if (c.from == "keldor") {
        RunResult keldor = testing_support::Run(KELDOR_PATH, {"in/LETTER.WP", "KELDOR.WP"}, dir.path);
        EXPECT_EQ(written, ReadFile(dir / "KELDOR.WP")) << keldor.err;
    } else {
        // The text is the file's own bytes, at the offset the copy gives.
        std::int32_t text = fixture::I32At(written, fixture::kDocumentOffsetAt);
        EXPECT_EQ(Bytes(written.begin() + text, written.end()), fixture::TextBytes(kWords));
    }
    // The copy reads sound, and a reader gives back every word.
    RunResult again = Wpcheck(dir.path, {"--format", "jsonl", "out/in/LETTER.WP"});
    EXPECT_EQ(again.exitCode, 0) << again.out;
    EXPECT_EQ(ReaderWords(dir, "out/in/LETTER.WP"), kWords);
    if (salvage["sha256"].is_object()) {
        EXPECT_NE(salvage["sha256"]["input"], salvage["sha256"]["copy"]);
        EXPECT_EQ(salvage["sha256"]["copy"].get<std::string>().size(), 64u);
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, WpcheckSalvageTest, ::testing::ValuesIn(DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// A sound file has no copy; the letter itself reads whole, so that the
// table above proves its copies.
TEST(WpcheckSalvageTest, ASoundFileHasNoCopy) {
    TempDir dir;
    WriteFile(dir / "LETTER.WP", fixture::Build(Letter()));
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "--repair-into", "out", "LETTER.WP"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    EXPECT_TRUE(json::parse(run.out)["salvage"].is_null());
    EXPECT_TRUE(std::filesystem::is_empty(dir / "out"));
    EXPECT_EQ(ReaderWords(dir, "LETTER.WP"), kWords);
}

Bytes DamagedLetter() {
    PrefixFile letter = Letter();
    letter.documentOffset = 5000;
    return fixture::Build(letter);
}

// A copy is never written over a file, nor through a link that leads out
// of the folder: the record says why, and the run ends with 2.
TEST(WpcheckSalvageTest, NothingIsWrittenOverAFileOrOutOfTheFolder) {
    TempDir dir;
    std::filesystem::create_directories(dir / "in");
    WriteFile(dir / "in/LETTER.WP", DamagedLetter());
    ASSERT_EQ(Wpcheck(dir.path, {"--repair-into", "out", "in/LETTER.WP"}).exitCode, 1);
    Bytes first = ReadFile(dir / "out/in/LETTER.WP");
    WriteFile(dir / "in/LETTER.WP", fixture::Concat(DamagedLetter(), fixture::TextBytes(" More.")));
    RunResult again = Wpcheck(dir.path, {"--format", "jsonl", "--repair-into", "out", "in/LETTER.WP"});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(ReadFile(dir / "out/in/LETTER.WP"), first);
    std::string refused = json::parse(again.out)["salvage"]["refused"];
    EXPECT_NE(refused.find("exists already"), std::string::npos) << refused;
    EXPECT_EQ(again.err, "wpcheck: in/LETTER.WP: " + refused + "\n");
#ifndef _WIN32
    // A folder of the copy's path that is a link out of the folder given.
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directories(dir / "out2");
    std::filesystem::create_directory_symlink("../elsewhere", dir / "out2/in");
    RunResult linked = Wpcheck(dir.path, {"--format", "jsonl", "--repair-into", "out2", "in/LETTER.WP"});
    EXPECT_EQ(linked.exitCode, 2);
    EXPECT_TRUE(std::filesystem::is_empty(dir / "elsewhere"));
    EXPECT_NE(json::parse(linked.out)["salvage"]["refused"].get<std::string>().find("not a folder"), std::string::npos);
#endif
}

#ifdef WP_TEST_CONTAINERS
// A member's copy goes at its path inside its container, below the
// container's; a name that climbs out is refused, one from the root is
// kept below.
TEST(WpcheckSalvageTest, AMembersCopyGoesBelowItsContainersPath) {
    TempDir dir;
    Bytes damaged = DamagedLetter();
    WriteFile(dir / "a.zip", container_fixture::Archive(container_fixture::Kind::Zip,
                                                        {{"LETTERS/X.WP", damaged}, {"../ESCAPE.WP", damaged},
                                                         {"/ROOTED.WP", damaged}}));
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "-z", "--repair-into", "out", "a.zip"});
    EXPECT_EQ(run.exitCode, 2) << run.err;
    std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 4u) << run.out;
    EXPECT_EQ(records[0]["salvage"]["copy"], "out/a.zip/LETTERS/X.WP");
    EXPECT_EQ(ReadFile(dir / "out/a.zip/LETTERS/X.WP").size(), damaged.size());
    EXPECT_TRUE(records[1]["salvage"]["copy"].is_null());
    EXPECT_NE(records[1]["salvage"]["refused"].get<std::string>().find("would lead out of the folder"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "ESCAPE.WP"));
    EXPECT_FALSE(std::filesystem::exists(dir / "out/ESCAPE.WP"));
    EXPECT_EQ(records[2]["salvage"]["copy"], "out/a.zip/ROOTED.WP");
}
#endif

// What the salvage refuses to make anything of, by the header alone.
TEST(WpcheckSalvageTest, RefusesWhatCannotBeSalvaged) {
    struct Case {
        const char* name;
        PrefixFile file;
        const char* refused;
    };
    PrefixFile locked = Letter();
    locked.encryptionKey = 0x1234;
    PrefixFile later = Letter();
    later.majorVersion = 2;
    PrefixFile printer = Letter();
    printer.fileType = fixture::kPrinterResource;
    for (const Case& c : {Case{"locked", locked, "password"}, Case{"later", later, "WordPerfect 6 or later"},
                          Case{"printer", printer, "only documents and setup files"}}) {
        SCOPED_TRACE(c.name);
        Bytes bytes = fixture::Build(c.file);
        wpcheck::SalvagePlan plan = wpcheck::PlanSalvage(bytes.size(), [&](std::uint64_t at, std::uint8_t* into, std::size_t n) {
            std::size_t got = at >= bytes.size() ? 0 : std::min<std::size_t>(n, bytes.size() - at);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), got, into);
            return got;
        });
        EXPECT_NE(plan.refused.find(c.refused), std::string::npos) << plan.refused;
        EXPECT_TRUE(plan.patches.empty());
    }
}

#if defined(WP_WPD2TEXT) && defined(WP_TEST_READER)
// libwpd's verdict in the record: whether it opens the file, and its
// characters, white space not counted; for a copy, the copy's too.
TEST(WpcheckSalvageTest, TheReadersVerdictIsInTheRecord) {
    TempDir dir;
    WriteFile(dir / "SOUND.WP", fixture::Build(Letter()));
    WriteFile(dir / "DAMAGED.WP", DamagedLetter());
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "--reader", "--repair-into", "out", "SOUND.WP", "DAMAGED.WP"});
    ASSERT_EQ(run.exitCode, 1) << run.err;
    std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 2u);
    std::size_t characters = 0;
    for (char c : kWords) characters += c != ' ' ? 1 : 0;
    EXPECT_EQ(records[0]["reader"], json({{"opens", true}, {"characters", characters}}));
    EXPECT_EQ(records[1]["reader"], json({{"opens", true}, {"characters", 0}}));
    EXPECT_EQ(records[1]["salvage"]["reader"], json({{"opens", true}, {"characters", characters}}));
}
#endif

}  // namespace
