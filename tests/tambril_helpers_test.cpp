/*
 * Checks the text helpers for hexadecimal numbers, trimming, paths and code names against literal
 * inputs and results. Text goes in through T, which builds a ShortText, and comes back through S
 * as a std::string, so expectations compare both length and content. Most tests walk a local table
 * of cases and stream the input into the failure message, so that a failing row can be told from
 * its neighbours. No state passes from one test to another.
 */
#include <gtest/gtest.h>

#include "tambril/tambril.h"
#include "shared/names.h"

namespace {

std::string S(const ShortText& text) { return std::string(TextView(text)); }
// Taking a std::string rather than a char pointer lets a NUL inside the text survive: "X\0" built
// with length 2 arrives as two characters.
ShortText T(const std::string& text) { return MakeText(text); }

TEST(HexFormTest, FullWidthUpperCaseDigits) {
    EXPECT_EQ(S(HexByte(0)), "00");
    EXPECT_EQ(S(HexByte(10)), "0A");
    EXPECT_EQ(S(HexByte(255)), "FF");
    EXPECT_EQ(S(HexLong(4096)), "00001000");
    EXPECT_EQ(S(HexLong(0xABCD)), "0000ABCD");
    EXPECT_EQ(S(HexLong(65536)), "00010000");
    EXPECT_EQ(S(HexLong(-1)), "FFFFFFFF");
    EXPECT_EQ(S(HexLong(INT32_MIN)), "80000000");
    // A text of zeros only must keep its last digit, so "00000000" gives "0" and not an empty
    // text. The first element spells out std::pair because the bare braces after it give the
    // compiler no type to deduce.
    for (auto [in, out] : {std::pair{"0000001A", "1A"}, {"00000000", "0"}, {"00000100", "100"}, {"F0000000", "F0000000"}}) {
        EXPECT_EQ(S(StripLeadingZeros(T(in))), out) << in;
    }
}

TEST(TrimTextTest, DropsBlanksAndControlsAtBothEnds) {
    // The row with a leading NUL passes its length, 3, because a plain literal would end at that
    // NUL and test an empty text. The row with codes from 128 up guards against comparing signed
    // chars with the blank, where those codes turn negative and would be trimmed.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"   ", ""},
        {"\t*.DOC\r", "*.DOC"},
        {" a b ", "a b"},
        {std::string("\0x\x1f", 3), "x"},
        {"\xA0x\xFF", "\xA0x\xFF"},  // codes from 128 up stay
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(S(TrimText(T(c.in))), c.out) << c.in;
}

TEST(UpperCaseCopyTest, LeavesEverythingButLettersAlone) {
    EXPECT_EQ(S(UpperCaseCopy(T("c:\\wp50\\*.doc"))), "C:\\WP50\\*.DOC");
    EXPECT_EQ(S(UpperCaseCopy(T("09!~ABC\x84"))), "09!~ABC\x84");
}

// A closing colon or backslash counts as a separator but a slash does not, hence "C:/" becomes
// "C:/\". Empty text, text ending in NUL and a text of 255 characters come back unchanged.
TEST(AddTrailingBackslashTest, AddsOneUnlessAPathSeparatorEndsTheText) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"A:", "A:"},       {"C:\\WP50\\", "C:\\WP50\\"}, {"C:\\WP50", "C:\\WP50\\"},
        {"", ""},           {std::string("X\0", 2), std::string("X\0", 2)},
        {"C:/", "C:/\\"},   {std::string(255, 'x'), std::string(255, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(S(AddTrailingBackslash(T(c.in))), c.out) << c.in;
}

// Positions count from 1, so the dot of "NAME.EXT" is at 5, and 0 means no dot. The position is
// reported even when the result is false: in "DIR.X\NAME" the dot at 4 belongs to the directory,
// not to the name.
TEST(HasExtensionTest, FindsTheLastDot) {
    struct Case {
        std::string text;
        bool result;
        std::uint16_t position;
    } cases[] = {
        {"NAME.EXT", true, 5}, {"NAME", false, 0}, {"NAME.", true, 5}, {".PROFILE", true, 1}, {"DIR.X\\NAME", false, 4},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so a call that leaves the position unwritten fails,
        // even where 0 is the answer.
        std::uint16_t position = 99;
        EXPECT_EQ(HasExtension(T(c.text), position), c.result) << c.text;
        EXPECT_EQ(position, c.position) << c.text;
    }
}

// The split is at the last dot: "A.B.CDEFG" has the base "A.B", short enough to stay, and the
// extension "CDEFG", cut to "CDE". A dot with nothing behind it is kept.
TEST(TruncateTest, CutsEveryComponentToEightDotThree) {
    struct Case {
        std::string in, out;
    } names[] = {
        {"ABCDEFGHIJ", "ABCDEFGH"}, {"LETTER.TEXT", "LETTER.TEX"}, {"VERYLONGNAME.DOC", "VERYLONG.DOC"},
        {"A.B.CDEFG", "A.B.CDE"},   {".PROFILE", ".PRO"},          {"NAME.", "NAME."},
        {".", "."},                 {"..", ".."},                  {"*.*", "*.*"},
        {"????????.???", "????????.???"}, {"", ""},
    };
    for (const Case& c : names) EXPECT_EQ(S(TruncateName83(T(c.in))), c.out) << c.in;

    std::string seventy = std::string(65, 'N') + "." + std::string(4, 'E');
    // Components end at a colon or backslash, not at a slash. In "C:/DIR/FILE.TXT" the base after
    // the drive is therefore "/DIR/FILE", nine characters, which loses its E. The 64-character
    // limit applies to each component separately: in the last row "\verylong" survives although it
    // starts beyond the 64th character of the whole path.
    Case paths[] = {
        {"C:\\DOCUMENTS\\REPORT.TEXT", "C:\\DOCUMENT\\REPORT.TEX"},
        {"A:", "A:"},
        {"C:\\WP50\\", "C:\\WP50\\"},
        {"..\\*.DOC", "..\\*.DOC"},
        {"lettersfromhome.wpdoc", "lettersf.wpd"},
        {"C:/DIR/FILE.TXT", "C:/DIR/FIL.TXT"},
        {"A\\\\B", "A\\\\B"},
        {seventy, "NNNNNNNN"},  // its dot lies beyond the 64th character
        // The 64th character is the last one looked at: a dot there is seen,
        // and so is one extension character behind a dot at the 63rd.
        {std::string(63, 'N') + "." + std::string(6, 'E'), "NNNNNNNN."},
        {std::string(62, 'N') + "." + std::string(7, 'E'), "NNNNNNNN.E"},
        {"x:" + seventy + "\\verylongname", "x:NNNNNNNN\\verylong"},
    };
    for (const Case& c : paths) EXPECT_EQ(S(TruncatePath83(T(c.in))), c.out) << c.in;
}

// A specification that is empty or ends in a colon or backslash gets "*.*" appended, after
// trimming and conversion to upper case. The directory part keeps its full length here: 200
// letters are not cut to eight.
TEST(ExpandFileSpecificationTest, TextsThatNeedNoLookUp) {
    struct Case {
        std::string specification, directoryPart, pattern;
    } cases[] = {
        {"a:", "A:", "A:*.*"},
        {"c:\\", "C:\\", "C:\\*.*"},
        {"\\", "\\", "\\*.*"},
        {" c:\\wp50\\ ", "C:\\WP50\\", "C:\\WP50\\*.*"},
        {"", "", "*.*"},
        {std::string(200, 'D') + "\\", std::string(200, 'D') + "\\", std::string(200, 'D') + "\\*.*"},
    };
    for (const Case& c : cases) {
        ShortText pattern, directoryPart;
        // The outputs come in the order pattern, directoryPart, the reverse of the fields in Case;
        // both are ShortText, so the compiler would not notice a swap. A failed ASSERT leaves the
        // whole test, skipping the later rows and the refusal check below.
        ASSERT_TRUE(ExpandFileSpecification(T(c.specification), pattern, directoryPart)) << c.specification;
        EXPECT_EQ(S(directoryPart), c.directoryPart);
        EXPECT_EQ(S(pattern), c.pattern);
    }
    ShortText pattern, directoryPart;
    // Length alone does not decide the refusal: this bare name of 77 characters fails, while the
    // 201-character directory above is accepted.
    EXPECT_FALSE(ExpandFileSpecification(T(std::string(77, 'X')), pattern, directoryPart));
}

// Both lambdas write into the one header, so a code set by one is still there when the other runs.
TEST(NamesTest, ProductAndFileTypeCodes) {
    PrefixHeader header;
    auto product = [&](std::uint8_t code) {
        header.product = code;
        return S(ProductName(header));
    };
    auto fileType = [&](std::uint8_t code) {
        header.fileType = code;
        return S(FileTypeName(header));
    };
    EXPECT_EQ(product(1), "WordPerfect");
    EXPECT_EQ(product(12), "PTR.EXE");
    EXPECT_EQ(product(14), "WordPerfect Office");
    // The code is cast to int for the message because a std::uint8_t would be printed as a
    // character.
    for (std::uint8_t code : {0, 15, 255}) EXPECT_EQ(product(code), "Unknown") << int(code);
    EXPECT_EQ(fileType(27), "Hyphenation Lex Module");
    EXPECT_EQ(fileType(16), "Printer Resource (PRS)");
    // Covers gaps inside the range, 4 and 9, as well as 28, the first code after the highest named
    // one tested here.
    for (std::uint8_t code : {0, 4, 9, 28, 255}) EXPECT_EQ(fileType(code), "Unknown") << int(code);
    // Replaces the 255 that the product loop left in the header, so that file type 10 is looked up
    // under a known product code.
    header.product = 2;
    EXPECT_EQ(fileType(10), "Document");
}

}  // namespace
