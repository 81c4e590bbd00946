// KELDOR's copies as a reader sees them: libwpd's wpd2text, which the
// readers people use (LibreOffice among them) read WordPerfect through. A
// damaged document's copy is never read worse than the document, and a
// copy that lost the text is never made.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Bytes;
using fixture::PrefixFile;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kWords = "Hello wide world of words";

// A summary of 20 bytes at 66, an image packet that holds no image (its
// count of 0) at 86, a deleted packet and a font list that a repair drops,
// and the text at 96.
PrefixFile Letter() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(20, 0x41)},
                                {.type = 8, .data = {0, 0}},
                                {.type = 0xFFFF, .data = fixture::Pattern(4, 1)},
                                {.type = 10, .data = fixture::Pattern(4, 2)}}}};
    file.text = fixture::TextBytes(kWords);
    return file;
}

struct Read {
    bool opens = false;
    std::size_t words = 0;
};

Read ReadOf(const TempDir& dir, const std::string& name) {
    RunResult run = testing_support::Run(WP_WPD2TEXT, {name}, dir.path);
    Read read;
    read.opens = run.exitCode == 0;
    std::istringstream text(run.out);
    for (std::string word; text >> word;) ++read.words;
    return read;
}

struct DamageCase {
    std::string name;
    PrefixFile input;
    bool repaired;  // KELDOR says DONE and writes a copy
};

void PrintTo(const DamageCase& c, std::ostream* out) { *out << c.name; }

class KeldorReaderTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(KeldorReaderTest, ACopyReadsNoWorseThanItsInput) {
    const DamageCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(c.input));
    RunResult keldor = testing_support::Run(WP_KELDOR, {"IN.DOC", "OUT.DOC"}, dir.path);
    EXPECT_EQ(keldor.err.ends_with("DONE\r\n"), c.repaired) << keldor.err;
    EXPECT_EQ(testing_support::FileExists(dir / "OUT.DOC"), c.repaired);
    if (!c.repaired) return;
    Read input = ReadOf(dir, "IN.DOC");
    Read copy = ReadOf(dir, "OUT.DOC");
    EXPECT_TRUE(copy.opens || !input.opens);
    EXPECT_GE(copy.words, input.words);
}

DamageCase WithTextAt(const std::string& name, std::int32_t at, bool repaired) {
    PrefixFile input = Letter();
    input.documentOffset = at;
    return {name, input, repaired};
}

std::vector<DamageCase> DamageCases() {
    return {
        {"sound", Letter(), true},
        WithTextAt("text_one_byte_in", 97, true),
        WithTextAt("text_offset_negative", -1, false),
        WithTextAt("text_offset_zero", 0, false),
        WithTextAt("text_offset_inside_the_block", 40, false),
        WithTextAt("text_offset_inside_the_summary", 70, false),
        WithTextAt("text_offset_past_the_end", 200, false),
        WithTextAt("text_before_the_image", 84, false),
    };
}

INSTANTIATE_TEST_SUITE_P(Damage, KeldorReaderTest, ::testing::ValuesIn(DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// A sound document's copy gives every word of it.
TEST(KeldorReaderTest, ASoundDocumentsCopyGivesItsWords) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(Letter()));
    ASSERT_TRUE(testing_support::Run(WP_KELDOR, {"IN.DOC", "OUT.DOC"}, dir.path).err.ends_with("DONE\r\n"));
    RunResult copy = testing_support::Run(WP_WPD2TEXT, {"OUT.DOC"}, dir.path);
    EXPECT_EQ(copy.exitCode, 0);
    EXPECT_EQ(copy.out, kWords + "\n");
}

}  // namespace
