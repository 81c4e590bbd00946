#include <gtest/gtest.h>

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

}  // namespace
