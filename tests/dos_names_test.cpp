/*
 * Runs the platform layer's DOS name functions on tables of host names, patterns and command
 * words, and compares each result with a value written out by hand. The first group takes one name
 * or word list at a time; the second gives ShortNames a whole folder, because a short name depends
 * on which others are taken. Those folder tests read the result by index, so they rely on its
 * order being that of the names passed in.
 */
#include <gtest/gtest.h>

#include "platform/dos_rules.h"
#include "platform/platform.h"

namespace {

// Lower-case letters and bytes from 128 up are valid, while a base over eight characters, an
// extension over three, a second dot, or an empty part beside a dot is not.
TEST(DosNameTest, ValidNamesAreEightDotThree) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"LETTER.DOC", true}, {"A", true},          {"ABCDEFGH.XYZ", true}, {"ABCDEFGHI", false},
        {"A.XYZW", false},    {"A.B.C", false},     {".PROFILE", false},    {"A.", false},
        {"", false},          {"MY FILE", false},   {"A+B", false},         {"A*", false},
        {"A[1]", false},      {"x~1.doc", true},    {"\xE9T\xE9", true},    {"A/B", false},
        {"ABCDEFGHI.TXT", false}, {"ABCDEFGH.TXTX", false},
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
    // Four entries differ from MEMO.DOC in case alone. None is exact, and E sorts before e, so
    // MEMO.doc comes ahead of MeMo.DoC, Memo.doc and memo.doc although it stands third.
    const std::vector<std::string_view> names = {"memo.doc", "Memo.doc", "MEMO.doc", "other", "MeMo.DoC", "letter"};
    struct Case {
        const char* component;
        const char* chosen;  // nullptr: none
    } cases[] = {
        {"memo.doc", "memo.doc"}, {"Memo.doc", "Memo.doc"}, {"MEMO.DOC", "MEMO.doc"}, {"mEMO.doc", "MEMO.doc"},
        {"LETTER", "letter"},     {"OTHER", "other"},       {"memo", nullptr},        {"memo.docx", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.component);
        std::size_t chosen = platform::ChooseSpelling(names, c.component);
        if (c.chosen == nullptr) {
            EXPECT_EQ(chosen, platform::kNoEntry);
        } else {
            ASSERT_NE(chosen, platform::kNoEntry);
            EXPECT_EQ(names[chosen], c.chosen);
        }
    }
}

// A Windows volume's names in UTF-8 and back, exactly, lone surrogates too.
TEST(DosNameTest, NamesInUtf16ComeBackExactly) {
    struct Case {
        std::u16string wide;
        std::string narrow;
    };
    const std::vector<Case> cases = {
        {u"plain.doc", "plain.doc"},
        {u"R\u00C9SUM\u00C9.DOC", "R\xC3\x89SUM\xC3\x89.DOC"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},              // a pair of surrogates is one character
        {std::u16string(u"lone") + char16_t(0xD800) + u".x", "lone\xED\xA0\x80.x"},  // a high one alone
        {std::u16string(1, char16_t(0xDC01)) + u"x", "\xED\xB0\x81x"},             // a low one first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.narrow);
        EXPECT_EQ(platform::NameFromUtf16(c.wide), c.narrow);
        // The way back must give the same units, so a lone D800, held as ED A0 80, may not turn
        // into a replacement character.
        EXPECT_EQ(platform::NameToUtf16(c.narrow), c.wide);
    }
    // The literal is split because b is a hex digit and would otherwise join the escape before it.
    EXPECT_EQ(platform::NameToUtf16("a\x80" "b\xC3"), u"a\uFFFDb\uFFFD");  // no sequence, and one cut short
}

// Blanks inside one host word split it and an empty word vanishes, so the DOS words can be more or
// fewer than the host's. A word of 300 characters is cut to 255.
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
    // The first pair spells out its type so that the list's element type can be deduced. A name of
    // dots alone becomes empty, except . and .., which stay as they are.
    for (auto [in, out] : {std::pair{"X.", "X"}, {"AB.9N.", "AB.9N"}, {"...", ""}, {".", "."}, {"..", ".."}, {"A", "A"}}) {
        EXPECT_EQ(platform::DropTrailingDots(in), out) << in;
    }
}

TEST(ShortNameTest, EveryEntryOfAFolderGetsADosNameOfItsOwn) {
    // One folder: host names, and the short name each gets.
    std::vector<std::pair<std::string, std::string>> folder = {
        {"Letter to Bob.wp5", "LETTER~2.WP5"},  // LETTER~1.WP5 is taken by a file of that name
        {"LETTER~1.WP5", "LETTER~1.WP5"},
        {"WordPerfect5_0.wp", "WORDPE~1.WP"},
        {"WordPerfect5_2.wp", "WORDPE~2.WP"},
        {"corel-wordperfect-5.1.wp", "COREL-~1.WP"},
        {"test51_1.wpd", "TEST51_1.WPD"},
        {"TEST51_1.wpd", "TEST51_1.WPD"},  // case twins share their name
        {"caf\xE9 cr\xE8me.doc", "CAF_CR~1.DOC"},
        {"a.b.c.d", "ABC~1.D"},
        {"..profile", "PROFIL~1"},
        {".x", "X~1"},
        {"...", "_~1"},
        {".wp", "WP~1"},
        {"x.wpdocument", "X~1.WPD"},
        {"no ext", "NOEXT~1"},
        {"a+b=c.txt", "A_B_C~1.TXT"},
        {"abc.", "ABC~1"},
        {"\x80\x7F\xFF long.txt", "_\x7F_LON~1.TXT"},  // every byte from 128 up is "_"
        // Aliases share their numbers by six characters of the base.
        {"abcdex long.txt", "ABCDEX~1.TXT"},
        {"abcdey long.txt", "ABCDEY~1.TXT"},
    };
    std::vector<std::string> hostNames;
    for (const auto& [host, expected] : folder) hostNames.push_back(host);
    // The call needs the full folder: Letter to Bob.wp5 comes first yet gets ~2, because the real
    // LETTER~1.WP5 behind it keeps its name.
    std::vector<std::string> names = platform::ShortNames(hostNames);
    ASSERT_EQ(names.size(), folder.size());
    for (std::size_t i = 0; i < folder.size(); ++i) EXPECT_EQ(names[i], folder[i].second) << folder[i].first;
}

TEST(ShortNameTest, ManyAliasesOfOneBaseCutTheBaseForTheirNumber) {
    std::vector<std::string> hostNames;
    for (int i = 0; i < 120; ++i) hostNames.push_back("WordPerfect document " + std::to_string(1000 + i) + ".wp");
    std::vector<std::string> names = platform::ShortNames(hostNames);
    EXPECT_EQ(names[0], "WORDPE~1.WP");
    EXPECT_EQ(names[8], "WORDPE~9.WP");
    // A base holds eight characters, tilde and number included: ~9 leaves six for the stem, ~10
    // five and ~100 four.
    EXPECT_EQ(names[9], "WORDP~10.WP");
    EXPECT_EQ(names[98], "WORDP~99.WP");
    EXPECT_EQ(names[99], "WORD~100.WP");
    for (const std::string& name : names) EXPECT_TRUE(platform::IsValidDosName(name)) << name;
}

// From ten on, an alias keeps five characters of its base, so two stems
// that differ in the sixth meet there; the later one numbers on.
TEST(ShortNameTest, AliasesOfStemsThatMeetOnceCutStayApart) {
    std::vector<std::string> hostNames;
    for (const char* stem : {"abcdex long ", "abcdey long "}) {
        for (int i = 0; i < 10; ++i) hostNames.push_back(stem + std::to_string(i) + ".txt");
    }
    std::vector<std::string> names = platform::ShortNames(hostNames);
    EXPECT_EQ(names[8], "ABCDEX~9.TXT");
    EXPECT_EQ(names[9], "ABCDE~10.TXT");
    EXPECT_EQ(names[18], "ABCDEY~9.TXT");
    // Index 19 is the second stem's tenth name; ABCDE~10 went to index 9, so this one takes 11.
    EXPECT_EQ(names[19], "ABCDE~11.TXT");
}

TEST(ShortNameTest, NamesThatShareTheirFirstSixCharactersNumberOnFromEachOther) {
    std::vector<std::string> hostNames;
    for (int i = 0; i < 120; ++i) hostNames.push_back("entry" + std::to_string(100000 + i) + ".txt");
    hostNames.push_back("entrx1.txt");  // a name of its own, upper-cased: no alias
    hostNames.push_back("ENTRY~12.TXT");  // held by a file of that name
    std::vector<std::string> names = platform::ShortNames(hostNames);
    EXPECT_EQ(names[0], "ENTRY1~1.TXT");
    EXPECT_EQ(names[8], "ENTRY1~9.TXT");
    EXPECT_EQ(names[9], "ENTRY~10.TXT");
    EXPECT_EQ(names[10], "ENTRY~11.TXT");
    EXPECT_EQ(names[11], "ENTRY~13.TXT");  // ENTRY~12.TXT is taken
    // Skipping 12 puts the number two ahead of the index from index 11 on, so index 119 gets 121,
    // and three digits leave four characters of the stem.
    EXPECT_EQ(names[119], "ENTR~121.TXT");
    EXPECT_EQ(names[120], "ENTRX1.TXT");
}

}  // namespace
