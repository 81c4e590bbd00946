// KELDOR's checks of the two file names: each refusal comes with two bells,
// a pause of five seconds for a person who watches, and exit code 3, and
// touches no file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Bytes;
using fixture::PrefixFile;
using testing_support::DosForm;
using testing_support::FileExists;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// Runs the KELDOR program in fresh temporary folders and compares its error stream, its exit code
// and the files on disk with what the checks of names, drives and free space call for. Keldor
// starts the program in a chosen working folder, where relative names are looked up, and Refused
// gives the full console text of a refusal. SmallDocument supplies a well-formed input, so that a
// refusal comes from the names or the space and not from the content. A few runs are meant to
// succeed, to show where the checks must let a file pass.
const std::string kBanner = testing_support::Banner("KELDOR -- Version 2");

RunResult Keldor(const std::string& folder, const std::vector<std::string>& arguments) {
    return testing_support::Run(KELDOR_PATH, arguments, folder);
}

// The bells stand directly before the message on its line. The banner is part of the result, so
// the texts of several runs can be joined end to end.
std::string Refused(const std::string& message) { return kBanner + Lines({"\a\a" + message}); }

// Comes to 90 bytes: 16 of header, 50 of block, 20 of packet data and 4 of text. Each call gives
// the same bytes, so a test can build the document again to prove that a file was left alone.
Bytes SmallDocument() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(20, 1)}}}};
    file.text = fixture::TextBytes("text");
    return fixture::Build(file);
}

// Each refusal pauses for five seconds, so the cases run side by side.
struct InvalidNameCase {
    std::string name, input, output, message;
};

// GoogleTest finds this by the argument's type; without it a failing case would be shown as raw
// bytes.
void PrintTo(const InvalidNameCase& c, std::ostream* out) { *out << c.name; }

class KeldorInvalidNameTest : public ::testing::TestWithParam<InvalidNameCase> {};

// With no terminal to watch, as in a batch, a refusal does not wait: the run
// would be stopped long before the pause was over.
TEST_P(KeldorInvalidNameTest, ALastComponentLongerThanEightDotThreeIsRefused) {
    const InvalidNameCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    RunResult run = testing_support::Run(KELDOR_PATH, {c.input, c.output}, dir.path, {.secondsAllowed = 3});
    EXPECT_EQ(run.err, Refused(c.message));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_FALSE(FileExists(dir / "OUT.DOC"));
    EXPECT_FALSE(FileExists(dir / "x.docx"));
}

// On a terminal the message stays five seconds before the run ends.
TEST(KeldorNameCheckTest, ARefusalOnATerminalPausesForAPersonToRead) {
    SKIP_ON_WINDOWS("gives the program a terminal, which only a POSIX host does here");
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    auto started = std::chrono::steady_clock::now();
    RunResult run = testing_support::Run(KELDOR_PATH, {"verylongname.doc", "OUT.DOC"}, dir.path,
                                         {.standardError = testing_support::StandardError::Terminal});
    auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(run.err, Refused("verylongname.doc is not a valid filename"));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_GE(waited, std::chrono::milliseconds(4900));
}

// The last case has two bad names and expects only the message for the input, quoted with its
// folder as typed.
INSTANTIATE_TEST_SUITE_P(
    Names, KeldorInvalidNameTest,
    ::testing::Values(
        InvalidNameCase{"long_input", "verylongname.doc", "OUT.DOC", "verylongname.doc is not a valid filename"},
        InvalidNameCase{"long_extension", "IN.DOC", "x.docx", "x.docx is not a valid filename"},
        InvalidNameCase{"input_checked_first", "sub/verylongname.doc", "x.docx",
                        "sub/verylongname.doc is not a valid filename"}),
    [](const ::testing::TestParamInfo<InvalidNameCase>& info) { return info.param.name; });

// Two spellings of one file: creating the output would empty the input.
class KeldorSameFileTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KeldorSameFileTest, IsRefusedAndLeavesTheInputAsItWas) {
    // Held as a string so that == below compares characters; on the bare parameter it would
    // compare pointers.
    const std::string how = GetParam();
    TempDir dir;
    testing_support::MakeFolder((dir / "sub"));
    WriteFile(dir / "x.doc", SmallDocument());
    std::string input = "x.doc";
    std::string output;
    if (how == "case") output = "X.DOC";
    if (how == "dot") output = ".\\X.DOC";
    if (how == "parent") output = "SUB\\..\\x.doc";
    if (how == "slash") output = "./x.doc";
    // A hard link is a second, equal name of the same file, so comparing expanded names cannot
    // reveal this pair.
    if (how == "hard_link") {
        std::filesystem::create_hard_link(dir / "x.doc", dir / "y.doc");
        output = "y.doc";
    }
    if (how == "symbolic_link") {
        std::error_code refused;
        // The target is relative to the link's own folder, hence the leading dots. The error_code
        // overload reports a refusal instead of throwing, which lets the test skip.
        std::filesystem::create_symlink("../x.doc", dir / "sub/y.doc", refused);
        if (refused) GTEST_SKIP() << "this host lets no symbolic link be made: " << refused.message();
        output = "sub\\y.doc";
    }
    if (how == "rooted") {
        input = DosForm(dir.path).substr(2) + "\\x";  // \TMP\...\x and x. in that folder
        output = "x.";
        WriteFile(dir / "x", SmallDocument());
    }
    RunResult run = Keldor(dir.path, {input, output});
    EXPECT_EQ(run.err, Refused("input and output files must be different"));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(ReadFile(dir / "x.doc"), SmallDocument());
}

INSTANTIATE_TEST_SUITE_P(Spellings, KeldorSameFileTest,
                         ::testing::Values("case", "dot", "parent", "slash", "hard_link", "symbolic_link", "rooted"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

TEST(KeldorNameCheckTest, AMissingInputIsNamedInExpandedForm) {
    TempDir dir;
    for (const char* input : {"nosuch.doc", "nosuch"}) {
        RunResult run = Keldor(dir.path, {input, "OUT.DOC"});
        std::string expanded = DosForm(dir.path) + (std::string(input) == "nosuch" ? "\\NOSUCH." : "\\NOSUCH.DOC");
        EXPECT_EQ(run.err, Refused("cannot find --or open-- input file " + expanded));
        EXPECT_EQ(run.exitCode, 3);
    }
    EXPECT_FALSE(FileExists(dir / "OUT.DOC"));
#ifndef _WIN32
    // At the root the folder's form is C:\ itself, and no second backslash
    // comes between it and the name.
    ASSERT_FALSE(FileExists("/NOSUCH.DOC"));
    EXPECT_EQ(Keldor("/", {"nosuch.doc", "OUT.DOC"}).err, Refused("cannot find --or open-- input file C:\\NOSUCH.DOC"));
#endif
}

// "x" and "x." expand alike only where the working folder's DOS form holds
// no dot, for the dot is added to an expansion that has none.
TEST(KeldorNameCheckTest, NamesThatDifferByADotAreAlikeOnlyUnderAFolderWithoutOne) {
    TempDir dir;
    // Neither folder holds a file x. Under plain both names expand to X. and are refused as equal,
    // so the comparison comes before the search for the input. Under a.b the folder's dot keeps x
    // from getting one, the names differ, and the run goes on to miss its input.
    for (const char* folder : {"plain", "a.b"}) {
        testing_support::MakeFolder(dir / folder);
        RunResult run = Keldor(dir / folder, {"x", "x."});
        std::string expected = std::string(folder) == "plain"
                                   ? "input and output files must be different"
                                   : "cannot find --or open-- input file " + DosForm(dir / folder) + "\\X";
        EXPECT_EQ(run.err, Refused(expected)) << folder;
        EXPECT_EQ(run.exitCode, 3) << folder;
    }
}

TEST(KeldorNameCheckTest, AnOutputDriveThatDoesNotExistHasNoSpace) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    RunResult run = Keldor(dir.path, {"IN.DOC", "d:\\out.doc"});
    EXPECT_EQ(run.err, Refused("probably not enough space on output drive"));
    EXPECT_EQ(run.exitCode, 3);
}

TEST(KeldorNameCheckTest, AWorkingFolderLongerThanSixtyFourCharactersStillWorks) {
    TempDir dir;
    // The two long names and their slashes alone make 82 characters, whatever the temporary folder
    // adds.
    std::string folder = dir.path + "/" + std::string(40, 'a') + "/" + std::string(40, 'b');
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    WriteFile(folder + "/IN.DOC", SmallDocument());
    RunResult run = Keldor(folder, {"IN.DOC", "OUT.DOC"});
    EXPECT_EQ(run.err, kBanner + Lines({"DONE"}));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(FileExists(folder + "/OUT.DOC"));
}

// A 64 KiB file system, mounted in a namespace of the test's own where the
// machine allows it.
TEST(KeldorSpaceCheckTest, SizesAndFreeSpaceAreCountedIn64Bits) {
    SKIP_ON_WINDOWS("needs a private tmpfs, which only a POSIX host has");
    TempDir dir;
    testing_support::MakeFolder((dir / "small"));
    // A setup file whose size only fits in 64 bits (sparse on the host):
    // counted in 32 bits it would seem to need 105 bytes.
    PrefixFile setup;
    setup.fileType = 17;
    setup.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(20, 1)}}}};
    WriteFile(dir / "HUGE.FIL", fixture::Build(setup));
    std::filesystem::resize_file(dir / "HUGE.FIL", (std::uint64_t{1} << 32) + 100);
    WriteFile(dir / "IN.DOC", SmallDocument());
    WriteFile(dir / "BIG.DOC", fixture::Pattern(40000, 1));

    std::string keldor = KELDOR_PATH;
    std::string script =
        "head -c 40000 BIG.DOC > small/BIG.DOC; "
        "\"$0\" HUGE.FIL small\\\\NEW.FIL; echo \"exit $?\"; "
        "\"$0\" IN.DOC small\\\\BIG.DOC; echo \"exit $?\"; "
        "head -c 30000 BIG.DOC > small/FILL; "
        "\"$0\" BIG.DOC small\\\\NEW.DOC; echo \"exit $?\"; "
        // An old output that is all holes gives back no space.
        "truncate -s 1000000 small/SPARSE.DOC; "
        "\"$0\" BIG.DOC small\\\\SPARSE.DOC; echo \"exit $?\"";
    RunResult run;
    if (!testing_support::RunWithPrivateTmpfs("small", script, keldor, dir.path, run)) {
        GTEST_SKIP() << "no private tmpfs on this machine: " << run.err;
    }
    EXPECT_EQ(run.out, "exit 3\nexit 0\nexit 3\nexit 3\n");
    EXPECT_EQ(run.err, Refused("probably not enough space on output drive") + kBanner + Lines({"DONE"}) +
                           Refused("probably not enough space on output drive") +
                           Refused("probably not enough space on output drive"));
}

}  // namespace
