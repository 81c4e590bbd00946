// The programs on Windows's own terms: real drives, each with its current
// folder; the entries' attribute bits; the volume's short names; binary
// console lines.
#include "platform/windows/host_headers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Bytes;
using fixture::PrefixFile;
using testing_support::DosForm;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// Keldor's banner and messages are expected on standard error, Tambril's on standard output, so
// the tests below compare run.err for the one and run.out for the other.
const std::string kKeldorBanner = testing_support::Banner("KELDOR -- Version 2");
const std::string kTambrilBanner = testing_support::Banner("TAMBRIL Version 2");

// A document that a repair writes out as it is: one packet, then the three
// empty slots that the repair fills in again.
Bytes SmallDocument() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(20, 1)}, {}, {}, {}}}};
    file.text = fixture::TextBytes("text");
    return fixture::Build(file);
}

// The W functions of the host take UTF-16, while the tests keep paths as narrow strings; the path
// class converts between them.
std::wstring Wide(const std::string& path) { return std::filesystem::path(path).wstring(); }

// The first letter, from D: on, that names no drive of the host.
char MissingDrive() {
    DWORD drives = ::GetLogicalDrives();
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        // Bit 0 of the mask stands for A:, so D: is bit 3. A clear bit means that no drive has the
        // letter.
        if (!((drives >> (letter - 'A')) & 1)) return letter;
    }
    return 0;
}

// The report of one file that holds no prefix.
std::string NotRecognizable(const std::string& name) {
    // The empty string gives the blank line that closes a report, so several reports can simply be
    // joined.
    return Lines({"Report for file " + name, "Not a recognizable WPCorp file", ""});
}

// A folder deeper than the host's old limit of 260 characters, made with
// the host's own long form; its path as a program is given it.
std::string MakeDeepFolder(const TempDir& dir) {
    std::string path = dir.path;
    // Six levels of 49 characters, the backslash included, add 294 to the temporary folder's path,
    // enough to pass 260 wherever that folder lies. CreateDirectoryW makes the last folder of a
    // path alone, so each level has to exist before the next.
    for (int level = 0; level < 6; ++level) {
        path += "\\" + std::string(48, static_cast<char>('a' + level));
        // The prefix lifts the length limit but also has the host take the path literally, so its
        // separators must be backslashes.
        EXPECT_TRUE(::CreateDirectoryW((L"\\\\?\\" + Wide(path)).c_str(), nullptr)) << path;
    }
    EXPECT_GT(path.size(), 260u);
    // CREATE_NEW fails if the file is there already, and closing the handle at once leaves an
    // empty file for the listing to find.
    HANDLE file = ::CreateFileW((L"\\\\?\\" + Wide(path + "\\DEEP.DOC")).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    ::CloseHandle(file);
    // Given back without the prefix: the program has to cope with the plain long path by itself.
    return path;
}

TEST(WindowsLongPathTest, DosdirListsAFolderDeeperThan260Characters) {
    TempDir dir;
    std::string deep = MakeDeepFolder(dir);
    // The program starts in the short outer folder and gets the deep one as its argument, so the
    // length matters for the listing and not for the start.
    RunResult run = testing_support::Run(DOSDIR_PATH, {deep}, dir.path);
    EXPECT_EQ(run.out, "DEEP.DOC      DEEP.DOC\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// A string of an .exe's version resource, as Explorer's Properties show it.
std::wstring VersionString(const std::wstring& program, const wchar_t* name) {
    // Gives "(none)" when the file, its resource or the string is missing, so a test fails on a
    // readable value.
    DWORD ignored = 0;
    DWORD size = ::GetFileVersionInfoSizeW(program.c_str(), &ignored);
    std::vector<std::uint8_t> block(size);
    if (size == 0 || !::GetFileVersionInfoW(program.c_str(), 0, size, block.data())) return L"(none)";
    wchar_t* value = nullptr;
    UINT length = 0;
    // The key names one block of language and code page. Strings stored under another block are
    // not found and count as missing.
    std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0) return L"(none)";
    // The length includes the closing null, hence the 1 taken off; a length of 0 was turned away
    // above, so the subtraction cannot wrap. The value points into the block, and the copy made
    // here outlives it.
    return std::wstring(value, length - 1);
}

TEST(WindowsPackageTest, EveryProgramNamesItsProductAndVersion) {
    // All five programs are looked for beside keldor.
    std::filesystem::path folder = std::filesystem::path(KELDOR_PATH).parent_path();
    for (const char* name : {"keldor", "tambril", "volugant", "dosdir", "wpcheck"}) {
        SCOPED_TRACE(name);
        std::wstring program = (folder / (std::string(name) + ".exe")).wstring();
        EXPECT_EQ(VersionString(program, L"ProductName"), L"wp-prefix-tools");
        EXPECT_EQ(VersionString(program, L"ProductVersion"), std::filesystem::path(WP_VERSION).wstring());
        EXPECT_EQ(VersionString(program, L"OriginalFilename"), Wide(std::string(name) + ".exe"));
        // "(none)" has 6 characters, so a missing description fails here too.
        EXPECT_GT(VersionString(program, L"FileDescription").size(), 20u);
    }
}

TEST(WindowsDriveTest, AFileIsReachedThroughTheDriveThatHoldsIt) {
    TempDir dir;
    // Empty files hold no prefix, which gives each of them the short fixed report that
    // NotRecognizable builds.
    WriteFile(dir / "T5A.WP", {});
    WriteFile(dir / "T5B.WP", {});
    std::string folder = DosForm(dir.path);
    // What follows relies on a drive letter at the front: the first three characters of the path,
    // such as "C:\", are taken as the drive's root.
    ASSERT_EQ(folder[1], ':');
    // From another folder of the same drive, and from the root of it.
    for (const std::string& from : {dir.path, std::string(dir.path, 0, 3)}) {
        RunResult run = testing_support::Run(TAMBRIL_PATH, {folder + "\\T5*.WP"}, from);
        EXPECT_EQ(run.out, kTambrilBanner + NotRecognizable(folder + "\\T5A.WP") + NotRecognizable(folder + "\\T5B.WP"));
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST(WindowsDriveTest, EveryDriveHasACurrentFolderOfItsOwn) {
    // Started in a folder of its drive, a program sees its own drive at that
    // folder and the others at their roots, where a name stays as typed.
    TempDir dir;
    std::string folder = DosForm(dir.path);
    char other = 0;
    DWORD drives = ::GetLogicalDrives();
    for (char letter = 'C'; letter <= 'Z' && other == 0; ++letter) {
        // Searches from C: for a letter that is in use and is not the drive of the temporary
        // folder.
        if (letter != folder[0] && ((drives >> (letter - 'A')) & 1)) other = letter;
    }
    if (other == 0) GTEST_SKIP() << "this host has one drive only";
    // Setting bit 0x20 turns an upper-case ASCII letter into its lower-case form, 'C' (0x43) into
    // 'c' (0x63). The message must show the drive and the name in capitals all the same.
    std::string own = std::string(1, static_cast<char>(folder[0] | 0x20)) + ":nosuch.doc";
    std::string elsewhere = std::string(1, other) + ":nosuch.doc";
    RunResult run = testing_support::Run(KELDOR_PATH, {own, "OUT.DOC"}, dir.path);
    // On the program's own drive a name without a folder is completed with the current folder, so
    // the message holds the full path.
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\acannot find --or open-- input file " + folder + "\\NOSUCH.DOC"}));
    run = testing_support::Run(KELDOR_PATH, {elsewhere, "OUT.DOC"}, dir.path);
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\acannot find --or open-- input file " + std::string(1, other) +
                                              ":NOSUCH.DOC"}));
    EXPECT_EQ(run.exitCode, 3);
}

TEST(WindowsDriveTest, ADriveThatDoesNotExistHoldsNothing) {
    // The missing letter is used twice: as a place to search, where nothing matches, and as a
    // place to write.
    char missing = MissingDrive();
    if (missing == 0) GTEST_SKIP() << "every letter names a drive here";
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    std::string drive(1, missing);
    RunResult run = testing_support::Run(TAMBRIL_PATH, {drive + ":*.*"}, dir.path);
    EXPECT_EQ(run.out, kTambrilBanner + Lines({"Can't find or open any files matching filespec " + drive + ":*.*"}));
    run = testing_support::Run(KELDOR_PATH, {"IN.DOC", drive + ":\\OUT.DOC"}, dir.path);
    // An output path on a missing drive ends with the message about space and exit code 3, unlike
    // a protected file, which gives "Cannot create output file" and exit code 1.
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\aprobably not enough space on output drive"}));
    EXPECT_EQ(run.exitCode, 3);
}

TEST(WindowsSearchTest, HiddenAndSystemFilesAreLeftOutAndReadOnlyOnesKept) {
    TempDir dir;
    for (const char* name : {"A.DOC", "HIDDEN.DOC", "READONLY.DOC", "SYSTEM.DOC", "Z.DOC"}) WriteFile(dir / name, {});
    // Asserted, because the test would say nothing about hidden files if the attribute had not
    // been set.
    ASSERT_TRUE(::SetFileAttributesW(Wide(dir / "HIDDEN.DOC").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(::SetFileAttributesW(Wide(dir / "SYSTEM.DOC").c_str(), FILE_ATTRIBUTE_SYSTEM));
    ASSERT_TRUE(::SetFileAttributesW(Wide(dir / "READONLY.DOC").c_str(), FILE_ATTRIBUTE_READONLY));
    // Runs before IN.DOC is written, as that name would match *.DOC and add a report.
    RunResult run = testing_support::Run(TAMBRIL_PATH, {"*.DOC"}, dir.path);
    EXPECT_EQ(run.out, kTambrilBanner + NotRecognizable("A.DOC") + NotRecognizable("READONLY.DOC") + NotRecognizable("Z.DOC"));
    // A read-only file is read, and cannot be written over.
    WriteFile(dir / "IN.DOC", SmallDocument());
    run = testing_support::Run(KELDOR_PATH, {"IN.DOC", "READONLY.DOC"}, dir.path);
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\aCannot create output file READONLY.DOC"}));
    EXPECT_EQ(run.exitCode, 1);
    ::SetFileAttributesW(Wide(dir / "READONLY.DOC").c_str(), FILE_ATTRIBUTE_NORMAL);
    // The file was made empty, so a single byte in it would show that the refused run had written
    // to it.
    EXPECT_EQ(ReadFile(dir / "READONLY.DOC"), Bytes{});
}

TEST(WindowsOutputTest, AHiddenOrSystemFileIsNeverWrittenOver) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    const Bytes old = fixture::TextBytes("kept");
    for (auto [name, attribute] : {std::pair{"HIDDEN.DOC", FILE_ATTRIBUTE_HIDDEN}, {"SYSTEM.DOC", FILE_ATTRIBUTE_SYSTEM}}) {
        SCOPED_TRACE(name);
        // Old contents are put in place first, so the last check can tell a file left alone from
        // one that was opened and emptied.
        WriteFile(dir / name, old);
        ASSERT_TRUE(::SetFileAttributesW(Wide(dir / name).c_str(), attribute));
        RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", name}, dir.path);
        // The refusal reads the same as for a read-only file.
        EXPECT_EQ(run.err, kKeldorBanner + Lines({std::string("\a\aCannot create output file ") + name}));
        EXPECT_EQ(run.exitCode, 1);
        ::SetFileAttributesW(Wide(dir / name).c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadFile(dir / name), old);
    }
}

TEST(WindowsNameTest, ALongNameIsReachedByTheVolumesShortName) {
    TempDir dir;
    WriteFile(dir / "Letter to Bob.doc", SmallDocument());
    wchar_t shortPath[MAX_PATH];
    // Returns the length without the closing null. Where the volume keeps no short name the long
    // one comes back, which the comparison below uses to skip the test.
    DWORD length = ::GetShortPathNameW(Wide(dir / "Letter to Bob.doc").c_str(), shortPath, MAX_PATH);
    std::string shortName = std::filesystem::path(std::wstring(shortPath, length)).filename().string();
    if (shortName == "Letter to Bob.doc") GTEST_SKIP() << "this volume keeps no short names";
    RunResult run = testing_support::Run(TAMBRIL_PATH, {"*.DOC"}, dir.path);
    // The line ending is part of the search, so a longer name that merely starts with the short
    // one does not match.
    EXPECT_NE(run.out.find("Report for file " + shortName + "\r\n"), std::string::npos) << run.out;
    run = testing_support::Run(KELDOR_PATH, {shortName, "OUT.DOC"}, dir.path);
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"DONE"}));
    // SmallDocument is written out unchanged by a repair, so equal bytes prove that the short name
    // led to the right file.
    EXPECT_EQ(ReadFile(dir / "OUT.DOC"), SmallDocument());
}

TEST(WindowsNameTest, TheSameFileThroughTheDriveAndTheFolderIsRefused) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    // The two arguments differ in case and in form, a bare name against a full path, so comparing
    // them as typed would not show that they are one file.
    RunResult run = testing_support::Run(KELDOR_PATH, {"IN.DOC", DosForm(dir.path) + "\\in.doc"}, dir.path);
    EXPECT_EQ(run.err, kKeldorBanner + Lines({"\a\ainput and output files must be different"}));
    EXPECT_EQ(run.exitCode, 3);
    // The refusal has to come before the output is opened, or the input would be lost.
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), SmallDocument());
}

TEST(WindowsConsoleTest, EveryLineEndsInOneCarriageReturnAndLineFeed) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", SmallDocument());
    RunResult run = testing_support::Run(TAMBRIL_PATH, {"IN.DOC"}, dir.path);
    // Without a lower bound on the output the loop could run zero times and the test would pass on
    // nothing.
    ASSERT_GT(run.out.size(), 200u);
    for (std::size_t at = run.out.find('\n'); at != std::string::npos; at = run.out.find('\n', at + 1)) {
        // Keeps the two look-backs below inside the string.
        ASSERT_GE(at, 2u);
        EXPECT_EQ(run.out[at - 1], '\r') << "at " << at;
        // A second carriage return appears when text that already ends in CR LF goes through a
        // stream in text mode, which puts another CR before the line feed.
        EXPECT_NE(run.out[at - 2], '\r') << "at " << at;
    }
    EXPECT_EQ(run.out.back(), '\n');
}

}  // namespace
