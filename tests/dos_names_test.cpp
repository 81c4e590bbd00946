#include <gtest/gtest.h>

#include <algorithm>

#include "platform/dos_rules.h"
#include "platform/platform.h"

namespace {

TEST(DosNameTest, ValidNamesAreEightDotThree) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"LETTER.DOC", true}, {"A", true},          {"ABCDEFGH.XYZ", true}, {"ABCDEFGHI", false},
        {"A.XYZW", false},    {"A.B.C", false},     {".PROFILE", false},    {"A.", false},
        {"", false},          {"MY FILE", false},   {"A+B", false},         {"A*", false},
        {"A[1]", false},      {"x~1.doc", true},    {"\xE9T\xE9", true},    {"A/B", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::IsValidDosName(c.name), c.valid) << c.name;
}

TEST(DosNameTest, WildcardsFollowTheFieldRules) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"LETTER.DOC", "*.DOC", true},    {"LETTER.DOC", "*.*", true},      {"README", "*.*", true},
        {"README", "*", true},            {"LETTER.DOC", "*", false},       {"LETTER.DOC", "letter.doc", true},
        {"LETTER.DOC", "LET*.D?C", true}, {"LETTER.DOC", "L?TTER.*", true}, {"LETTER.DOC", "LETTERS.DOC", false},
        {"A.DO", "A.DO?", true},          {"A", "?", true},                 {"AB", "?", false},
        {"AB", "??", true},               {"A", "??", true},                {"MEMO", "MEMO.", true},
        {"MEMO.TXT", "MEMO.", false},     {"MEMO.TXT", "*X.TXT", true},     {"ABCDEFGH.TXT", "ABCDEFGHIJ.TXT", true},
        {"A.DOC", "", false},             {"A.DOC", "*.D*", true},          {"A.DOC", "????????.???", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::MatchesDosPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
}

TEST(DosNameTest, AComponentNamesItsExactSpellingElseTheFirstVariantInByteOrder) {
    const std::vector<std::string> names = {"memo.doc", "Memo.doc", "MEMO.doc", "other", "MeMo.DoC", "letter"};
    struct Case {
        const char* component;
        const char* chosen;  // nullptr: none
    } cases[] = {
        {"memo.doc", "memo.doc"}, {"Memo.doc", "Memo.doc"}, {"MEMO.DOC", "MEMO.doc"}, {"mEMO.doc", "MEMO.doc"},
        {"LETTER", "letter"},     {"OTHER", "other"},       {"memo", nullptr},        {"memo.docx", nullptr},
    };
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end(), platform::DosOrder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        std::size_t scanned = platform::ChooseEntry(names, c.component);
        std::size_t looked = platform::ChooseSortedEntry(sorted, c.component);
        if (c.chosen == nullptr) {
            EXPECT_EQ(scanned, platform::kNoEntry);
            EXPECT_EQ(looked, platform::kNoEntry);
            continue;
        }
        ASSERT_NE(scanned, platform::kNoEntry);
        ASSERT_NE(looked, platform::kNoEntry);
        EXPECT_EQ(names[scanned], c.chosen);
        EXPECT_EQ(sorted[looked], c.chosen);
    }
}

TEST(DosNameTest, TheCommandTailSplitsAtBlanksAndControls) {
    using Words = std::vector<std::string>;
    struct Case {
        Words host, dos;
    } cases[] = {
        {{"a b"}, {"a", "b"}},
        {{""}, {}},
        {{"x", "", "y"}, {"x", "y"}},
        {{"\t1\x01" "2"}, {"1", "2"}},
        {{std::string("a\tb\rc")}, {"a", "b", "c"}},
        {{std::string(300, 'n')}, {std::string(255, 'n')}},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandTail(c.host), c.dos);
}

TEST(DosNameTest, TrailingDotsAreDropped) {
    for (auto [in, out] : {std::pair{"X.", "X"}, {"AB.9N.", "AB.9N"}, {"...", ""}, {".", "."}, {"..", ".."}, {"A", "A"}}) {
        EXPECT_EQ(platform::DropTrailingDots(in), out) << in;
    }
}

}  // namespace
