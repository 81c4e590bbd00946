/*
 * Table-driven checks of how KELDOR reads its option letters and treats file names. Each row is
 * turned into the program's own text type by MakeText and passed straight to the function under
 * test. Option results are read from the global Keldor, validity from a return value, and expanded
 * names from the argument itself.
 */
#include <gtest/gtest.h>

#include "keldor/keldor.h"

namespace {

TEST(ReadOptionsTest, LettersSetTheFlags) {
    // Case, order and repeats make no difference, and unknown letters are ignored. D alone gives
    // all three changes: standard flags off, hash table kept, deleted only.
    struct Case {
        const char* letters;
        bool useStandardFlags, keepHashTable, stripDeletedOnly;
    } cases[] = {
        {"", true, false, false},    {"F", false, false, false}, {"H", true, true, false},
        {"FH", false, true, false},  {"fh", false, true, false}, {"HF", false, true, false},
        {"Fh", false, true, false},  {"D", false, true, true},   {"dx", false, true, true},
        {"xyz", true, false, false}, {"FFFFH", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        // ReadOptions reports through this global, so each row starts from the defaults; "xyz"
        // expects them right after "dx" has changed all three.
        Keldor = KeldorState{};
        ReadOptions(MakeText(c.letters));
        EXPECT_EQ(Keldor.UseStandardFlags, c.useStandardFlags);
        EXPECT_EQ(Keldor.KeepHashTable, c.keepHashTable);
        EXPECT_EQ(Keldor.StripDeletedOnly, c.stripDeletedOnly);
    }
}

TEST(FileNameCheckTest, TestsTheLengthsOfTheLastComponentOnly) {
    // The limits are eight characters before the full stop and three after: "x.a.b" passes because
    // "a.b" is three long. An empty last component, as in "a:", passes too.
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {
        {"verylongname.doc", false}, {"x.docx", false},   {"c:\\directoryname\\x.doc", true},
        {"x.doc", true},             {"12345678.123", true}, {"123456789", false},
        {"a:", true},                {"sub\\", true},     {"c:abcdefghi", false},
        {"longdirectory/x.doc", true},  // "/" separates as "\" does
        {"dir.ext\\name", true},     {"x.a.b", true},     // only the first full stop splits
    };
    for (const Case& c : cases) EXPECT_EQ(IsValidFileName(MakeText(c.name)), c.valid) << c.name;
}

TEST(ExpandFileNameTest, GivesDriveAndPathForm) {
    const ShortText work = MakeText("C:\\WORK\\");
    struct Case {
        const char* name;
        const char* expanded;
    } cases[] = {
        {"x.doc", "C:\\WORK\\X.DOC"},
        {"\\wp\\x", "C:\\WP\\X."},
        {"sub\\x.doc", "C:\\WORK\\SUB\\X.DOC"},
        {"a:x.doc", "A:X.DOC"},  // drive A: exists nowhere and so sits at its root
        {"a:sub\\x.doc", "A:SUB\\X.DOC"},
        {"d:\\x", "D:\\X."},
        {"x.", "C:\\WORK\\X."},
    };
    for (const Case& c : cases) {
        // The expansion overwrites its argument, so each row needs its own copy.
        ShortText name = MakeText(c.name);
        ExpandFileName(name, work);
        EXPECT_EQ(TextView(name), c.expanded) << c.name;
    }
}

TEST(ExpandFileNameTest, KeepsNamesLongerThan64Characters) {
    // The folder is 3 + 70 + 1 = 74 characters, so the full name has 79.
    std::string folder = "C:\\" + std::string(70, 'D') + "\\";
    ShortText name = MakeText("x.doc");
    ExpandFileName(name, MakeText(folder));
    EXPECT_EQ(TextView(name), folder + "X.DOC");
}

}  // namespace
