// KELDOR's output is its own: never another run's, never its console, never
// a hidden file or a device, and an earlier file under its name survives a
// run that had nothing to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Bytes;
using fixture::PrefixFile;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::StandardError;
using testing_support::StandardOutput;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kBanner = testing_support::Banner("KELDOR -- Version 2");
const std::string kDone = kBanner + Lines({"DONE"});

std::string Refusal(const std::string& output) { return kBanner + Lines({"\a\aCannot create output file " + output}); }

// A document that KELDOR leaves as it is, so that its repair is itself: the
// empty entries that fill its block point behind the packet's data.
PrefixFile Document(std::size_t textSize, std::uint8_t seed) {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(40, seed)}, {.type = 0}, {.type = 0}, {.type = 0}}}};
    file.text = fixture::Pattern(textSize, seed);
    return file;
}

RunResult Keldor(const TempDir& dir, const std::vector<std::string>& arguments, const RunOptions& options = {}) {
    return testing_support::Run(KELDOR_PATH, arguments, dir.path, options);
}

// Two runs write one output at once, the second started a little after the
// first: each either finishes with DONE or is refused, and what is left is
// exactly one input's repair.
TEST(KeldorOutputTest, TwoRunsOnOneOutputLeaveExactlyOneRepair) {
    TempDir dir;
    const Bytes big = fixture::Build(Document(40u << 20, 3));
    const Bytes small = fixture::Build(Document(2u << 20, 7));
    WriteFile(dir / "BIG.DOC", big);
    WriteFile(dir / "SMALL.DOC", small);
    for (int delay : {0, 5, 30}) {
        SCOPED_TRACE("the second run " + std::to_string(delay) + " ms after the first");
        WriteFile(dir / "RACE.DOC", fixture::TextBytes("an earlier file"));
        RunResult first;
        std::thread other([&] { first = Keldor(dir, {"BIG.DOC", "RACE.DOC"}); });
        std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        RunResult second = Keldor(dir, {"SMALL.DOC", "RACE.DOC"});
        other.join();
        for (const RunResult* run : {&first, &second}) {
            EXPECT_TRUE(run->err == kDone || run->err == Refusal("RACE.DOC")) << run->err;
            EXPECT_EQ(run->exitCode, run->err == kDone ? 0 : 1);
        }
        Bytes left = ReadFile(dir / "RACE.DOC");
        EXPECT_TRUE(left == big || left == small) << left.size() << " bytes";
        // A refused run leaves the other's repair.
        EXPECT_TRUE(first.err == kDone || left == small);
        EXPECT_TRUE(second.err == kDone || left == big);
    }
}

TEST(KeldorOutputTest, TheRunsOwnConsoleIsNeverTheOutput) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(Document(100, 1)));
    // Standard error sent to the very file named as output: the messages
    // land there, and nothing else does.
    RunOptions intoOutput;
    intoOutput.standardError = StandardError::File;
    intoOutput.stderrTo = dir / "OUT.DOC";
    WriteFile(dir / "OUT.DOC", {});
    RunResult sameFile = Keldor(dir, {"IN.DOC", "OUT.DOC"}, intoOutput);
    EXPECT_EQ(sameFile.exitCode, 1);
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), fixture::TextBytes(Refusal("OUT.DOC")));

    RunOptions stdoutIntoOutput;
    stdoutIntoOutput.standardOutput = StandardOutput::File;
    stdoutIntoOutput.stdoutTo = dir / "OUT2.DOC";
    WriteFile(dir / "OUT2.DOC", {});
    RunResult standardOutput = Keldor(dir, {"IN.DOC", "OUT2.DOC"}, stdoutIntoOutput);
    EXPECT_EQ(standardOutput.err, Refusal("OUT2.DOC"));
    EXPECT_EQ(standardOutput.exitCode, 1);
    EXPECT_EQ(ReadFile(dir / "OUT2.DOC"), Bytes{});
}

TEST(KeldorOutputTest, TheConsoleNamedAsAFileIsNeverTheOutput) {
    SKIP_ON_WINDOWS("names the console by /dev/stderr, which only a POSIX host has");
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(Document(100, 1)));
    RunResult run = Keldor(dir, {"IN.DOC", "/dev/stderr"});
    EXPECT_EQ(run.err, Refusal("/dev/stderr"));
    EXPECT_EQ(run.exitCode, 1);
}

TEST(KeldorOutputTest, AHiddenFileIsNeverWrittenOverByNameOrByAlias) {
    SKIP_ON_WINDOWS("a dot-file is hidden on POSIX hosts only");
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(Document(100, 1)));
    const Bytes profile = fixture::TextBytes("export PATH=/usr/bin\n");
    WriteFile(dir / ".profile", profile);
    WriteFile(dir / ".x", profile);
    // The alias of .profile, and .x, which is a valid 8.3 name as typed.
    for (const char* output : {"PROFIL~1", "profil~1", ".x", ".X"}) {
        SCOPED_TRACE(output);
        RunResult run = Keldor(dir, {"IN.DOC", output});
        EXPECT_EQ(run.err, Refusal(output));
        EXPECT_EQ(run.exitCode, 1);
    }
    EXPECT_EQ(ReadFile(dir / ".profile"), profile);
    EXPECT_EQ(ReadFile(dir / ".x"), profile);
}

TEST(KeldorOutputTest, ADeviceNameIsNoOutput) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(Document(100, 1)));
    for (const char* device : {"NUL", "nul.doc", "CON", "AUX", "PRN", "COM1", "LPT9", "Lpt1.Wp"}) {
        SCOPED_TRACE(device);
        RunResult run = Keldor(dir, {"IN.DOC", device});
        EXPECT_EQ(run.err, Refusal(device));
        EXPECT_EQ(run.exitCode, 1);
    }
    // Names that only begin like a device's are files like any other.
    std::vector<std::string> made = {"IN.DOC"};
    for (const char* name : {"CONS.DOC", "COM10", "COM0", "LPT0.DOC", "LPT10.DOC", "NULL"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Keldor(dir, {"IN.DOC", name}).err, kDone);
        made.push_back(name);
    }
    std::vector<std::string> listed;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) listed.push_back(entry.path().filename().string());
    std::sort(listed.begin(), listed.end());
    std::sort(made.begin(), made.end());
    EXPECT_EQ(listed, made);
}

// An input that is no document leaves an earlier output whole; a document
// replaces it with its repair alone.
TEST(KeldorOutputTest, AnInputThatIsNoDocumentLeavesAnEarlierOutputWhole) {
    TempDir dir;
    const Bytes old = fixture::TextBytes("the user's earlier file");
    struct Case {
        const char* name;
        Bytes input;
        std::string message;
    } cases[] = {
        {"plain text", fixture::TextBytes("no prefix here, just text"), "Not a WP5.0 Document or Setup file"},
        {"15 bytes", fixture::Pattern(15, 1), "Problem with input file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "JUNK.WP", c.input);
        WriteFile(dir / "OLD.WP", old);
        RunResult run = Keldor(dir, {"JUNK.WP", "OLD.WP"});
        EXPECT_EQ(run.err, kBanner + Lines({"\a\a" + c.message}));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(ReadFile(dir / "OLD.WP"), old);
    }
    // A document replaces it, and the output is its repair alone.
    WriteFile(dir / "DOC.WP", fixture::Build(Document(10, 2)));
    EXPECT_EQ(Keldor(dir, {"DOC.WP", "OLD.WP"}).err, kDone);
    EXPECT_EQ(ReadFile(dir / "OLD.WP"), fixture::Build(Document(10, 2)));
}

// The repair takes an earlier output's place as that file was: its
// permissions stay, and a name that is a link stays a link to it.
TEST(KeldorOutputTest, AnEarlierOutputIsReplacedAsItWas) {
    SKIP_ON_WINDOWS("sets permission bits and links, as only a POSIX host keeps them");
    TempDir dir;
    const Bytes repair = fixture::Build(Document(100, 1));
    WriteFile(dir / "IN.DOC", repair);
    testing_support::MakeFolder(dir / "kept");
    WriteFile(dir / "kept/REAL.DOC", fixture::TextBytes("an earlier repair"));
    std::filesystem::permissions(dir / "kept/REAL.DOC", std::filesystem::perms(0640));
    std::filesystem::create_symlink("kept/REAL.DOC", dir / "LINK.DOC");
    EXPECT_EQ(Keldor(dir, {"IN.DOC", "LINK.DOC"}).err, kDone);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "LINK.DOC"));
    EXPECT_EQ(ReadFile(dir / "kept/REAL.DOC"), repair);
    EXPECT_EQ(std::filesystem::status(dir / "kept/REAL.DOC").permissions(), std::filesystem::perms(0640));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "kept")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"REAL.DOC"});
}

// A run stopped from outside part-way through its copy leaves the earlier
// output as it was and nothing of its own. Its new file has no name where
// the host makes such files, so that even a kill leaves nothing; where it
// has a name (here: with /proc hidden, which nameless files are named
// through), a signal that ends the run takes the name away with it.
TEST(KeldorOutputTest, ARunStoppedPartWayLeavesTheFilesAsTheyWere) {
    SKIP_ON_WINDOWS("stops a run by a signal, which only a POSIX host sends");
    TempDir dir;
    WriteFile(dir / "IN.DOC", fixture::Build(Document(128u << 20, 3)));
    const Bytes earlier = fixture::TextBytes("an earlier repair");
    // Starts the run, waits until its new file holds bytes, stops it there
    // and ends it; then tells how it ended and what the folder holds.
    auto script = [](const std::string& newFileHoldsBytes, const std::string& end) {
        return "\"$0\" IN.DOC OUT.DOC 2>/dev/null & pid=$!\n"
               "until " + newFileHoldsBytes + "; do kill -0 $pid 2>/dev/null || break; done\n"
               "kill -STOP $pid; " + end + "; kill -CONT $pid; wait $pid; echo \"exit $?\"; ls -A";
    };
    const std::string nameless =
        "for f in /proc/$pid/fd/*; do case \"$(readlink $f)\" in *'(deleted)') [ \"$(stat -L -c %s $f)\" -gt 0 ] && break 2;; "
        "esac; done; false";
    const std::string named = "[ -n \"$(find . -maxdepth 1 -name '.OUT.DOC.*' -size +0c)\" ]";

    WriteFile(dir / "OUT.DOC", earlier);
    RunResult killed = testing_support::Run("/bin/sh", {"-c", script(nameless, "kill -KILL $pid"), KELDOR_PATH}, dir.path);
    EXPECT_EQ(killed.out, "exit 137\nIN.DOC\nOUT.DOC\n");
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), earlier);

    RunResult ended;
    if (!testing_support::RunWithPrivateTmpfs("/proc", script(named, "kill -TERM $pid"), KELDOR_PATH, dir.path, ended)) {
        GTEST_SKIP() << "no private tmpfs on this machine: " << ended.err;
    }
    EXPECT_EQ(ended.out, "exit 143\nIN.DOC\nOUT.DOC\n");
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), earlier);
}

}  // namespace
