/*
 * Checks the short text functions and the byte comparison at their edges. Texts go in through
 * MakeText, are changed in place and are read back through TextView, so that a wrong length shows
 * as well as a wrong character.
 */
#include <gtest/gtest.h>

#include "shared/text.h"

namespace {

TEST(ShortTextTest, CutsAt255Characters) {
    ShortText text = MakeText(std::string(300, 'a'));
    EXPECT_EQ(text.length, 255);
    AppendText(text, "more");
    EXPECT_EQ(TextView(text), std::string(255, 'a'));
    // 250 + 3 + 4 makes 257 characters: the last part loses two, so "4567" ends as "45".
    EXPECT_EQ(TextView(JoinedText(std::string(250, 'b'), "123", "4567")), std::string(250, 'b') + "12345");
}

TEST(UpperCaseTextTest, ChangesOnlyLettersAToZ) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc-xyz", "ABC-XYZ"},
        {"\x84\xE1 q", "\x84\xE1 Q"},  // codes 132 and 225 stay
        {"", ""},
        {"`{@[", "`{@["},              // neighbours of the letters
    };
    for (const Case& c : cases) {
        ShortText text = MakeText(c.in);
        UpperCaseText(text);
        EXPECT_EQ(TextView(text), c.out) << c.in;
    }
    ShortText full = MakeText(std::string(255, 'z'));
    UpperCaseText(full);
    EXPECT_EQ(TextView(full), std::string(255, 'Z'));
}

TEST(StripLeadingCharTest, RemovesTheLeadingRunOnly) {
    struct Case {
        std::string in, out;
    } cases[] = {{"00A0", "A0"}, {"000", ""}, {"0", ""}, {"A00", "A00"}, {"", ""}};
    for (const Case& c : cases) {
        ShortText text = MakeText(c.in);
        StripLeadingChar(text, '0');
        EXPECT_EQ(TextView(text), c.out) << c.in;
    }
}

TEST(BytesEqualTest, LooksAtTheCountOnly) {
    const unsigned char a[] = {1, 2, 3, 4, 5};
    const unsigned char b[] = {1, 2, 3, 4, 6};
    // The arrays differ at index 4 alone, which a count of 4 does not reach.
    EXPECT_TRUE(BytesEqual(a, b, 4));
    EXPECT_FALSE(BytesEqual(a, b, 5));
}

}  // namespace
