// Faults of the host, end to end: disks that fill, folders that refuse, a
// standard output that cannot be written, a match that cannot be opened.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Bytes;
using fixture::PrefixFile;
using testing_support::FileExists;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::StandardError;
using testing_support::StandardOutput;
using testing_support::TempDir;
using testing_support::WriteFile;

// KELDOR writes the banner to standard error ahead of its messages, so every expected error text
// of a KELDOR run below starts with it.
const std::string kKeldorBanner = testing_support::Banner("KELDOR -- Version 2");

// One block with one 20-byte packet, then four bytes of text. Tests call this again after a run to
// compare the input with what was written, so it must give the same bytes each time.
Bytes SmallDocument() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(20, 1)}}}};
    file.text = fixture::TextBytes("text");
    return fixture::Build(file);
}

// Replaces the whole mode rather than adding bits. The values of std::filesystem::perms are the
// POSIX ones, so octal literals such as 0644 can be passed as they are.
void SetMode(const std::string& path, int mode) {
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(mode));
}

// Lets a user other than root into the folder and its files.
void OpenToEveryone(const TempDir& dir) { SetMode(dir.path, 0755); }

constexpr const char* kNeedsTmpfs = "needs a private tmpfs, which only a POSIX host has";
constexpr const char* kNeedsFullDevice = "needs /dev/full, which only a POSIX host has";

TEST(KeldorFaultTest, ASmallFileSystemThatFillsPartWayThroughTheCopy) {
    SKIP_ON_WINDOWS(kNeedsTmpfs);
    // Four entries share one packet of 20000 bytes: the input is small enough
    // for the space check, the output four times the data.
    PrefixFile input;
    Bytes packet = fixture::Pattern(20000, 3);
    // Offset 66 is where the first packet's data lies: 16 bytes of header and 50 of the block. The
    // other three entries carry no data and point there too, so the input has 20066 bytes while a
    // copy with separate data needs over 80000.
    input.blocks = {{.packets = {{.type = 1, .data = packet}, {.type = 1, .length = 20000, .offset = 66},
                                 {.type = 1, .length = 20000, .offset = 66}, {.type = 1, .length = 20000, .offset = 66}}}};
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(input));
    testing_support::MakeFolder((dir / "small"));
    // Once without an earlier output, once over one.
    std::string script =
        "\"$0\" IN.DOC small/OUT.DOC; echo \"exit $?\"; printf 'an earlier repair' > small/KEEP.DOC; "
        "\"$0\" IN.DOC small/KEEP.DOC; echo \"exit $?\"; ls -A small; cat small/KEEP.DOC";
    RunResult run;
    // The script calls the program as $0. Its ls -A also lists names that begin with a dot, so a
    // partial copy left under a hidden name would show in the output.
    if (!testing_support::RunWithPrivateTmpfs("small", script, KELDOR_PATH, dir.path, run)) {
        GTEST_SKIP() << "no private tmpfs on this machine: " << run.err;
    }
    // Nothing is left of either copy, and the earlier output is whole.
    EXPECT_EQ(run.out, "exit 101\nexit 101\nKEEP.DOC\nan earlier repair");
    // The offsets follow from the 64 KiB file system. The first copy has all 65536 bytes to
    // itself. During the second, KEEP.DOC still holds one page of 4096 bytes, which leaves 65536 -
    // 4096 = 61440. The second offset thus also shows that the earlier output is not given up
    // before the new copy is complete.
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"Runtime error 101 at write of small/OUT.DOC offset 65536."}) +
                           kKeldorBanner + Lines({"Runtime error 101 at write of small/KEEP.DOC offset 61440."}));
}

// Root may write in a folder whatever its mode, so the run needs another user. The input is made
// readable for that user, or the refusal could be about IN.DOC instead of the output.
TEST(KeldorFaultTest, AReadOnlyOutputFolderRefusesTheOutput) {
    if (!testing_support::CanRunAsOtherUser()) GTEST_SKIP() << "no way to run as a user other than root";
    TempDir dir;
    OpenToEveryone(dir);
    WriteFile(dir / "IN.DOC", SmallDocument());
    SetMode(dir / "IN.DOC", 0644);
    testing_support::MakeFolder(dir / "ro");
    // Mode 0555 lets the folder be listed and entered, but no file be created in it.
    SetMode(dir / "ro", 0555);
    RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", "ro/OUT.DOC"}, dir.path, {.asOtherUser = true});
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\aCannot create output file ro/OUT.DOC"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(FileExists(dir / "ro/OUT.DOC"));
}

TEST(KeldorFaultTest, AnOutputThatIsAFolderIsRefused) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    testing_support::MakeFolder((dir / "OUT.DOC"));
    // The output is typed in lower case while the folder is OUT.DOC, so the name has to be matched
    // without regard to case. The message keeps the spelling typed.
    RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", "out.doc"}, dir.path);
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\aCannot create output file out.doc"}));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), SmallDocument());
}

// Leaves every other option at its default. The file name matters for StandardOutput::File;
// callers with other kinds leave it out.
RunOptions Output(StandardOutput kind, const std::string& file = "") {
    RunOptions options;
    options.standardOutput = kind;
    options.stdoutTo = file;
    return options;
}

// ---- Names that reach the input only once it is open ----

struct OpenInputCase {
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores, and must be unique in the suite.
    std::string name;
    std::string output;
    bool linkedFolder;  // fd is a link to /proc/self/fd, beside a folder FD
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// OpenInputCase.
void PrintTo(const OpenInputCase& c, std::ostream* out) { *out << c.name; }

class KeldorOpenInputTest : public ::testing::TestWithParam<OpenInputCase> {};

TEST_P(KeldorOpenInputTest, IsRefusedAsTheSameFileAndTheInputStaysWhole) {
    SKIP_ON_WINDOWS("needs /dev/fd and /proc, which only a POSIX host has");
    const OpenInputCase& c = GetParam();
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    if (c.linkedFolder) {
        testing_support::MakeFolder((dir / "FD"));
        // The process that follows /proc/self is the one it stands for, so the link leads to
        // KELDOR's descriptors, not the test's. With FD beside it, fd/3 must be taken by its exact
        // spelling: a match that ignored case could end in the empty folder.
        std::filesystem::create_symlink("/proc/self/fd", dir / "fd");
    }
    RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", c.output}, dir.path);
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\ainput and output files must be different"}));
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), SmallDocument());
}

// Each ./ stays in /dev, so the name still means /dev/fd/3 but is 5 + 123 * 2 + 4 = 255 characters
// long.
std::string DevFdThroughDots() {
    std::string name = "/dev/";
    for (int i = 0; i < 123; ++i) name += "./";
    return name + "fd/3";
}

INSTANTIATE_TEST_SUITE_P(
    Names, KeldorOpenInputTest,
    ::testing::Values(OpenInputCase{"dev_fd_through_dots", DevFdThroughDots(), false},
                      OpenInputCase{"proc_self_fd_through_a_link", "fd/3", true},
                      OpenInputCase{"proc_self_fd", "/proc/self/fd/3", false}),
    [](const ::testing::TestParamInfo<OpenInputCase>& info) { return info.param.name; });

// ---- Limits, FIFOs and consoles of the host ----

// A document that a repair writes out as it is: one packet, then the three
// empty slots that the repair fills in again.
Bytes DocumentOfSize(std::size_t packetBytes) {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(packetBytes, 9)}, {}, {}, {}}}};
    file.text = fixture::TextBytes("text");
    return fixture::Build(file);
}

// The limit binds writing, so the input of 20070 bytes can still be read. On POSIX, passing the
// limit raises SIGXFSZ, which kills a process by default; the message and exit code 101 show that
// KELDOR lives on to report the failed write.
TEST(KeldorFaultTest, AFileSizeLimitIsAFailedWriteReported) {
    SKIP_ON_WINDOWS("needs a file-size limit, which only a POSIX host has");
    TempDir dir;
    WriteFile(dir / "IN.DOC", DocumentOfSize(20000));
    RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", "OUT.DOC"}, dir.path, {.fileSizeLimit = 4096});
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"Runtime error 101 at write of OUT.DOC offset 4096."}));
    EXPECT_EQ(run.exitCode, 101);
    // What fitted under the limit is not left as if it were a repair.
    EXPECT_FALSE(FileExists(dir / "OUT.DOC"));
}

TEST(TambrilFaultTest, AFileSizeLimitOnTheReportIsAFailedWriteReported) {
    SKIP_ON_WINDOWS("needs a file-size limit, which only a POSIX host has");
    TempDir dir;
    // The 200 reports together must pass the limit of 8192 bytes, which takes at least 41 bytes
    // for each document. With much fewer files the report would fit and nothing would fail.
    for (int i = 0; i < 200; ++i) {
        std::string name = std::to_string(1000 + i);
        WriteFile(dir / name.append(".DOC"), SmallDocument());
    }
    RunOptions options = Output(StandardOutput::File, dir / "REPORT.TXT");
    options.fileSizeLimit = 8192;
    // The extension keeps the report itself out of the matches of *.DOC.
    WriteFile(dir / "REPORT.TXT", {});
    RunResult run = testing_support::Run(TAMBRIL_PATH, {"*.DOC"}, dir.path, options);
    EXPECT_EQ(run.err, "Runtime error 101 at write of standard output.\r\n");
    EXPECT_EQ(run.exitCode, 101);
}

// Opening a FIFO for writing normally blocks until a reader comes, so the time limit turns a hang
// into a failure. With a reader the open can succeed, and the refusal must then come from what
// kind of file it is.
TEST(KeldorFaultTest, AFifoAsOutputIsRefusedWithoutWaiting) {
    SKIP_ON_WINDOWS("needs a FIFO, which only a POSIX host has");
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    ASSERT_TRUE(testing_support::MakeFifo(dir / "F.DOC"));
    for (bool withReader : {false, true}) {
        SCOPED_TRACE(withReader ? "a reader holds it open" : "no reader");
        // With a reader the FIFO opens at once; without, the open fails.
        std::optional<testing_support::FifoReader> reader;
        if (withReader) {
            // The reader lives to the end of this pass of the loop, so it holds the FIFO open
            // during the whole run.
            ASSERT_TRUE(reader.emplace(dir / "F.DOC").held());
        }
        RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", "F.DOC"}, dir.path, {.secondsAllowed = 20});
        EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\aCannot create output file F.DOC"}));
        EXPECT_EQ(run.exitCode, 1);
    }
}

// The text screen is not buffered: the banner's failed write ends the run
// before the output is touched.
TEST(KeldorFaultTest, AConsoleThatCannotBeWrittenEndsTheRunBeforeAnyFile) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    const Bytes old = fixture::TextBytes("the old contents");
    struct Case {
        StandardError standardError;
        std::string to;
        int exitCode;
    } cases[] = {{StandardError::File, "/dev/full", 101}, {StandardError::Closed, "", 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
#ifdef _WIN32
        if (c.to == "/dev/full") continue;  // only a POSIX host has it
#endif
        // Written anew for each case, so that damage done in one cannot hide or cause a failure in
        // the next.
        WriteFile(dir / "OLD.DOC", old);
        RunOptions options;
        options.standardError = c.standardError;
        options.stderrTo = c.to;
        RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", "OLD.DOC"}, dir.path, options);
        // Standard error is what fails here, so no message can be compared. The exit code alone
        // tells the faults apart: 101 for a full device, 6 for a closed handle.
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(ReadFile(dir / "OLD.DOC"), old);
    }
}

TEST(TambrilFaultTest, ANonBlockingStandardOutputIsWaitedOn) {
    SKIP_ON_WINDOWS("needs a non-blocking pipe, which only a POSIX host has");
    // A chain long enough for a report far larger than a pipe holds.
    PrefixFile file;
    file.blocks.assign(2000, fixture::Block{.packets = {{.type = 1}, {.type = 1}, {.type = 1}, {.type = 1}}});
    TempDir dir;
    WriteFile(dir / "LONG.DOC", fixture::Build(file));
    RunResult whole = testing_support::Run(TAMBRIL_PATH, {"LONG.DOC"}, dir.path);
    // Guards the test itself: a report that fitted into the pipe would never make a write wait,
    // and the slow run would prove nothing.
    ASSERT_GT(whole.out.size(), 300000u);
    RunResult slow = testing_support::Run(TAMBRIL_PATH, {"LONG.DOC"}, dir.path,
                                          Output(StandardOutput::SlowNonBlockingPipe));
    EXPECT_EQ(slow.err, "");
    EXPECT_EQ(slow.exitCode, 0);
    // Compared inside EXPECT_TRUE so that a failure prints two sizes, not two reports of over
    // 300000 bytes.
    EXPECT_TRUE(slow.out == whole.out) << slow.out.size() << " of " << whole.out.size() << " bytes";
}

// The two paths are alike for their first 300 characters or more and differ only in the last name.
// If they were cut short before being compared, they would look like one file and be refused.
TEST(KeldorFaultTest, ADeepWorkingFolderTellsTwoNamesApart) {
    SKIP_ON_WINDOWS("Windows starts no program in a folder of more than 260 characters");
    TempDir dir;
    std::string deep = dir.path;
    // Each pass adds nine characters and makes that level at once, since the next one needs its
    // parent.
    while (deep.size() < 300) {
        deep += "/DEEPDIR8";
        testing_support::MakeFolder(deep);
    }
    WriteFile(deep + "/IN.DOC", DocumentOfSize(20));
    RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", "OUT.DOC"}, deep);
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"DONE"}));
    EXPECT_EQ(run.exitCode, 0);
    // A document of this shape comes out of a repair unchanged, so the expected output is the
    // input built again.
    EXPECT_EQ(ReadFile(deep + "/OUT.DOC"), DocumentOfSize(20));
}

// TAMBRIL's and VOLUGANT's standard output, where it cannot be written.
struct OutputCase {
    std::string name;
    RunOptions options;
    std::string report;
    int exitCode;
};

// Each case prints as its name in test listings and failures.
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class StandardOutputFaultTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(StandardOutputFaultTest, EndsWithTheReportOnStandardError) {
    const OutputCase& c = GetParam();
    // Only the full_device case depends on the device; the closed handle and the closed pipe are
    // tested on Windows too.
    if (c.options.stdoutTo == "/dev/full") SKIP_ON_WINDOWS(kNeedsFullDevice);
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    for (const char* program : {TAMBRIL_PATH, VOLUGANT_PATH}) {
        SCOPED_TRACE(program);
        RunResult run = testing_support::Run(program, {"IN.DOC"}, dir.path, c.options);
        EXPECT_EQ(run.err, c.report);
        EXPECT_EQ(run.exitCode, c.exitCode);
    }
}

// On POSIX a write to a pipe without a reader raises SIGPIPE, which ends a process silently by
// default. The closed_pipe case therefore also requires that the programs outlive the signal and
// report error 101.
INSTANTIATE_TEST_SUITE_P(
    Outputs, StandardOutputFaultTest,
    ::testing::Values(
        OutputCase{"full_device", Output(StandardOutput::File, "/dev/full"),
                   "Runtime error 101 at write of standard output.\r\n", 101},
        OutputCase{"closed", Output(StandardOutput::Closed), "Runtime error 6 at write of standard output.\r\n", 6},
        OutputCase{"closed_pipe", Output(StandardOutput::ClosedPipe),
                   "Runtime error 101 at write of standard output.\r\n", 101}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST(TambrilFaultTest, AMatchThatCannotBeReadEndsTheRun) {
    if (!testing_support::CanRunAsOtherUser()) GTEST_SKIP() << "no way to run as a user other than root";
    TempDir dir;
    OpenToEveryone(dir);
    WriteFile(dir / "A.DOC", SmallDocument());
    WriteFile(dir / "SECRET.DOC", SmallDocument());
    WriteFile(dir / "Z.DOC", SmallDocument());
    for (const char* name : {"A.DOC", "Z.DOC"}) SetMode(dir / name, 0644);
    // Mode 0 shuts out the other user, though root could still read the file; hence the check at
    // the top of the test.
    SetMode(dir / "SECRET.DOC", 0);
    RunResult run = testing_support::Run(TAMBRIL_PATH, {"*.DOC"}, dir.path, {.asOtherUser = true});
    EXPECT_NE(run.out.find("Report for file A.DOC\r\n"), std::string::npos);
    // Compares everything from this heading to the end of the output, so a report for Z.DOC after
    // the message would fail the test. If the heading is missing, substr throws and the test fails
    // as well.
    EXPECT_EQ(run.out.substr(run.out.find("Report for file SECRET.DOC")),
              Lines({"Report for file SECRET.DOC", "Unanticipated error reading file SECRET.DOC.  Aborting"}));
    EXPECT_EQ(run.exitCode, 1);
}

}  // namespace
