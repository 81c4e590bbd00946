// wpcheck's walk end to end: lists of paths, trees in the order of their
// names whatever the threads do, and the hosts' own kinds of entry.
#ifdef _WIN32
#include "platform/windows/host_headers.h"
#endif
#ifdef __linux__
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/wpcheck_support.h"
#include "fuzz/harness.h"

namespace {

using namespace wpcheck_support;

// A list of paths gives one record a path, in its order, after the paths
// given: lines (a CR before the line end taken off, empty lines naming
// nothing) or NUL-ended names, from a file or standard input.
TEST(WpcheckTest, ChecksThePathsAListGivesInItsOrder) {
    TempDir dir;
    WriteFixtures(dir);
    WriteFile(dir / "lines.txt", fixture::TextBytes("LOOP.DOC\r\n\nSOUND.SET\nGONE.DOC\nNOTES.TXT"));
    WriteFile(dir / "names.bin", fixture::TextBytes(std::string("SOUND.SET\0NOTES.TXT\0LOOP.DOC\0", 29)));
    auto paths = [](const RunResult& run) {
        std::vector<std::string> found;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);) found.push_back(json::parse(line)["path"]);
        return found;
    };
    using Paths = std::vector<std::string>;
    RunResult lines = Wpcheck(dir.path, {"--format", "jsonl", "CUT.DOC", "--files-from", "lines.txt"});
    EXPECT_EQ(paths(lines), (Paths{"CUT.DOC", "LOOP.DOC", "SOUND.SET", "GONE.DOC", "NOTES.TXT"}));
    EXPECT_EQ(lines.exitCode, 2);
    RunResult names = Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "-", "-0"},
                              {.stdinFrom = dir / "names.bin"});
    EXPECT_EQ(paths(names), (Paths{"SOUND.SET", "NOTES.TXT", "LOOP.DOC"}));
    EXPECT_EQ(names.exitCode, 1);
    // A NUL-ended name is every byte before the NUL, a CR at its end too.
    const std::string endsInCr = "CR.SET\r";
    if (HostKeepsName(endsInCr)) {
        WriteFile(dir / endsInCr, Fixtures().front().second);
        WriteFile(dir / "cr.bin", fixture::TextBytes(endsInCr + std::string(1, '\0')));
        RunResult cr = Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "cr.bin", "-0"});
        EXPECT_EQ(paths(cr), (Paths{endsInCr}));
        EXPECT_EQ(cr.exitCode, 0) << cr.err;
    }
    // A list that cannot be read is refused before any record.
    RunResult missing = Wpcheck(dir.path, {"--files-from", "NO-LIST"});
    EXPECT_EQ(missing.out, "");
    EXPECT_TRUE(missing.err.starts_with("wpcheck: NO-LIST: ")) << missing.err;
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(Wpcheck(dir.path, {"-0", "SOUND.SET"}).exitCode, 2) << "-0 without a list";
    // A path longer than 1 MiB is left out, with a record of the list that
    // says so, whether a line end follows it or the list ends.
    std::string overlong(1200000, 'x');
    WriteFile(dir / "long.txt", fixture::TextBytes("SOUND.SET\n" + overlong + "\nNOTES.TXT\n" + overlong));
    RunResult skipping = Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "long.txt"});
    EXPECT_EQ(paths(skipping), (Paths{"SOUND.SET", "long.txt", "NOTES.TXT", "long.txt"}));
    EXPECT_NE(skipping.out.find("holds a path longer than 1 MiB, left out"), std::string::npos);
    // A NUL inside a line is no path's: the line is an error of its own,
    // not the file the bytes before the NUL name. (A list named nul.txt
    // would be Windows' NUL device.)
    WriteFile(dir / "with-nul.txt", fixture::TextBytes(std::string("SOUND.SET\0.bak\nNOTES.TXT\n", 25)));
    RunResult nul = Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "with-nul.txt"});
    ASSERT_EQ(paths(nul), (Paths{std::string("SOUND.SET\0.bak", 14), "NOTES.TXT"})) << nul.out;
    EXPECT_EQ(json::parse(nul.out.substr(0, nul.out.find('\n')))["error"], "holds a NUL byte, which no path can");
    EXPECT_EQ(nul.exitCode, 2);
    // One that ends just where a read of the list does: 17 reads of 64 KiB.
    WriteFile(dir / "end.txt", fixture::TextBytes(std::string(17 * 65536, 'x')));
    EXPECT_EQ(paths(Wpcheck(dir.path, {"--format", "jsonl", "--files-from", "end.txt"})), (Paths{"end.txt"}));
}

// On a terminal a record goes out as soon as it is made: fed one path of a
// list that has not ended, the run shows its record while it waits for more,
// on one thread or several (the thread that waits for the list holds up no
// other's record).
TEST(WpcheckTest, ARecordGoesToATerminalAsSoonAsItIsMade) {
    SKIP_ON_WINDOWS("needs a terminal and a FIFO, which only a POSIX host gives");
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(threads);
        TempDir dir;
        WriteFixtures(dir);
        ASSERT_TRUE(testing_support::MakeFifo(dir / "list"));
        testing_support::FifoWriter list(dir / "list", "SOUND.SET\n");
        testing_support::RunOptions watched;
        watched.standardOutput = testing_support::StandardOutput::Terminal;
        watched.secondsAllowed = 2;  // it waits for the rest of the list until then
        RunResult run = Wpcheck(dir.path, {"-j", threads, "--format", "jsonl", "--files-from", "list"}, watched);
        EXPECT_GT(run.exitCode, 128) << "ended by the alarm, waiting";
        EXPECT_TRUE(run.out.starts_with("{\"path\":\"SOUND.SET\",")) << run.out;
    }
}

TEST(WpcheckTest, WalksTreesInTheOrderOfNamesWhateverTheThreadsDo) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::vector<std::string> expected;
    // Names whose order is not the order they were made in.
    for (int folder = 9; folder >= 0; --folder) {
        std::string sub = "tree/f" + std::to_string(folder);
        std::filesystem::create_directories(dir / sub);
        for (int file = 29; file >= 0; --file) {
            std::string name = sub + "/n" + std::to_string(file);
            WriteFile(dir / name, file % 7 == 0 ? fixture::TextBytes("x") : sound);
            expected.push_back(name);
        }
    }
    WriteFile(dir / "tree/top", sound);
    expected.push_back("tree/top");
#ifndef _WIN32
    // A link back up is not followed, so the walk ends and lists every file
    // once; the link has a record of its own. Wine makes no links.
    std::filesystem::create_directory_symlink("..", dir / "tree/f3/up");
    expected.push_back("tree/f3/up");
#endif
    std::sort(expected.begin(), expected.end());

    std::string single = Wpcheck(dir.path, {"-r", "-j", "1", "--format", "csv", "tree"}).out;
    for (const char* threads : {"4", "16"}) {
        RunResult run = Wpcheck(dir.path, {"-r", "-j", threads, "--format", "csv", "tree"});
        EXPECT_EQ(run.out, single) << threads << " threads";
        EXPECT_EQ(run.exitCode, 0);
    }
    std::vector<std::string> listed;
    std::istringstream rows(single);
    std::string row;
    std::getline(rows, row);  // the header row
    while (std::getline(rows, row)) listed.push_back(Slashed(row.substr(0, row.find(','))));
    EXPECT_EQ(listed, expected);
}

// The threads may run far ahead of a slow output; every result still comes
// once, in the walk's order, and the run ends.
TEST(WpcheckTest, AnOutputSlowerThanTheThreadsLosesNothing) {
    SKIP_ON_WINDOWS("needs a non-blocking pipe, which only a POSIX host has");
    TempDir dir;
    const auto fixtures = Fixtures();
    std::filesystem::create_directories(dir / "tree");
    for (int file = 0; file < 400; ++file) {
        char name[16];
        std::snprintf(name, sizeof name, "tree/f%03d", file);
        WriteFile(dir / name, fixtures[static_cast<std::size_t>(file) % fixtures.size()].second);
    }
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const std::vector<std::string> arguments = {"-r", "-j", threads, "--format", "jsonl", "tree"};
        RunResult fast = Wpcheck(dir.path, arguments);
        ASSERT_EQ(std::count(fast.out.begin(), fast.out.end(), '\n'), 400);
        testing_support::RunOptions slow;
        slow.standardOutput = testing_support::StandardOutput::SlowNonBlockingPipe;
        slow.secondsAllowed = 60;
        RunResult run = testing_support::Run(WPCHECK_PATH, arguments, dir.path, slow);
        EXPECT_EQ(run.exitCode, fast.exitCode);
        EXPECT_TRUE(run.out == fast.out) << run.out.size() << " of " << fast.out.size() << " bytes";
    }
}

#ifdef _WIN32
// A walk goes on past the host's old limit of 260 characters, and a file
// down there is checked; the folders are made with the host's long form.
TEST(WpcheckTest, AWalkReachesFilesDeeperThan260Characters) {
    TempDir dir;
    std::string deep = dir.path;
    for (int level = 0; level < 6; ++level) {
        deep += "\\" + std::string(48, static_cast<char>('a' + level));
        ASSERT_TRUE(std::filesystem::create_directory(L"\\\\?\\" + std::filesystem::path(deep).wstring())) << deep;
    }
    std::ofstream(std::filesystem::path(L"\\\\?\\" + std::filesystem::path(deep + "\\SOUND.SET").wstring()), std::ios::binary)
        .write(reinterpret_cast<const char*>(Fixtures().front().second.data()),
               static_cast<std::streamsize>(Fixtures().front().second.size()));
    ASSERT_GT(deep.size(), 260u);
    RunResult run = Wpcheck(dir.path, {"-r", "--format", "csv", dir.path});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("\r\n" + deep + "\\SOUND.SET,76,,yes,"), std::string::npos) << run.out;
    RunResult one = Wpcheck(dir.path, {"--format", "csv", deep + "\\SOUND.SET"});
    EXPECT_NE(one.out.find(",76,,yes,"), std::string::npos) << one.out << one.err;
}

// A name that is not valid UTF-16 comes back exactly: as UTF-8 would write
// its lone surrogate, in pathBytes, and the file is read by it.
TEST(WpcheckTest, ANameThatIsNotValidUtf16IsKeptExactly) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree");
    std::wstring name = std::filesystem::path(dir / "tree").wstring() + L"\\lone" + wchar_t(0xD800) + L".SET";
    HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) GTEST_SKIP() << "this volume keeps no name that is not valid UTF-16";
    DWORD written = 0;
    ::WriteFile(file, sound.data(), static_cast<DWORD>(sound.size()), &written, nullptr);
    ::CloseHandle(file);
    RunResult run = Wpcheck(dir.path, {"-r", "--format", "jsonl", "tree"});
    json record = json::parse(run.out.substr(0, run.out.find('\n')));
    if (!record.contains("pathBytes")) GTEST_SKIP() << "this volume gave the name back as valid UTF-16: " << record["path"];
    EXPECT_EQ(fuzzing::Base64Decoded(record["pathBytes"].get<std::string>()), "tree\\lone\xED\xA0\x80.SET");
    EXPECT_EQ(record["size"], 76) << run.out;
}

// Hidden and system files are walked like the others, and their records
// name the attributes.
TEST(WpcheckTest, HiddenAndSystemFilesAreListedWithTheirAttributes) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree");
    const std::vector<std::pair<std::string, DWORD>> files = {
        {"HIDDEN.SET", FILE_ATTRIBUTE_HIDDEN}, {"PLAIN.SET", 0}, {"SYSTEM.SET", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
    for (const auto& [name, attributes] : files) {
        std::wstring path = std::filesystem::path(dir / ("tree/" + name)).wstring();
        WriteFile(dir / ("tree/" + name), sound);
        if (attributes != 0) ::SetFileAttributesW(path.c_str(), attributes);
        if ((::GetFileAttributesW(path.c_str()) & attributes) != attributes) GTEST_SKIP() << "this volume keeps no attributes";
    }
    RunResult run = Wpcheck(dir.path, {"-r", "--format", "jsonl", "tree"});
    std::vector<std::string> seen;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        json record = json::parse(line);
        seen.push_back(record["path"].get<std::string>() + " " + (record.contains("attributes") ? record["attributes"].dump() : "-"));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tree\\HIDDEN.SET [\"hidden\"]", "tree\\PLAIN.SET -",
                                              "tree\\SYSTEM.SET [\"hidden\",\"system\"]"}));
    RunResult text = Wpcheck(dir.path, {"--format", "text", "tree\\SYSTEM.SET"});
    EXPECT_TRUE(text.out.starts_with("tree\\SYSTEM.SET\n  attributes: hidden,system\n  76 bytes")) << text.out;
}
#endif

TEST(WpcheckTest, AFolderThatCannotBeListedIsReportedAndTheWalkGoesOn) {
    if (!testing_support::CanRunAsOtherUser()) GTEST_SKIP() << "needs a user whom the folder's mode keeps out";
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree/closed");
    WriteFile(dir / "tree/a", sound);
    WriteFile(dir / "tree/z", sound);
    std::filesystem::permissions(dir / "tree/closed", std::filesystem::perms::none);
    std::filesystem::permissions(dir.path, std::filesystem::perms::all);
    testing_support::RunOptions options;
    options.asOtherUser = true;
    RunResult run = testing_support::Run(WPCHECK_PATH, {"-r", "--format", "csv", "tree"}, dir.path, options);
    std::filesystem::permissions(dir / "tree/closed", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "wpcheck: tree/closed: Permission denied\n");
    EXPECT_NE(run.out.find("\r\ntree/a,76,,yes"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r\ntree/closed,,Permission denied,,"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\r\ntree/z,76,,yes"), std::string::npos) << run.out;
}

#ifdef __linux__
// A FIFO or a device named is refused without being opened: opening some
// devices does something (a tape rewinds). The kernel tells each open.
TEST(WpcheckTest, AFifoOrDeviceNamedIsRefusedUnopened) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0600), 0);
    WriteFile(dir / "list", fixture::TextBytes("PIPE\n"));
    int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "PIPE").c_str(), IN_OPEN), 0);
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "PIPE", "--files-from", "list"});
    std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 2u) << run.out;
    for (const json& record : records) EXPECT_EQ(record["error"], "not a regular file");
    EXPECT_EQ(run.exitCode, 2);
    char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    ::close(watch);
}
#endif

TEST(WpcheckTest, AWalkStaysOnItsFileSystemUnlessAsked) {
    TempDir dir;
    Bytes sound = Fixtures().front().second;
    std::filesystem::create_directories(dir / "tree/mounted");
    WriteFile(dir / "tree/a", sound);
    WriteFile(dir / "b", sound);
    // A file system of its own at tree/mounted, seen by this run alone.
    std::string script =
        "cp b tree/mounted/b; "
        "\"$0\" -r --format csv tree; echo \"exit $?\"; \"$0\" -r --cross-file-systems --format csv tree; echo \"exit $?\"";
    RunResult run;
    if (!testing_support::RunWithPrivateTmpfs("tree/mounted", script, WPCHECK_PATH, dir.path, run)) {
        GTEST_SKIP() << "no private tmpfs on this machine: " << run.err;
    }
    std::string head = "path,size,error,wpc,product,file_type,version,version_name,document_offset,blocks,packets,findings,"
                       "repair,prefix_change,damage,skipped,puid,mime\r\n";
    std::string row = ",76,,yes,WordPerfect,Setup,0.0,WordPerfect 5.0,76,1,4,,unchanged,0,no,,,\r\n";
    std::string notWalked = "tree/mounted,,,,,,,,,,,,,,,a folder of another file system (--cross-file-systems walks it),,\r\n";
    EXPECT_EQ(run.out, head + "tree/a" + row + notWalked + "exit 0\n" + head + "tree/a" + row + "tree/mounted/b" + row + "exit 0\n");
}


}  // namespace
