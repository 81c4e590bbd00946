// The layer's own promises about the files it opens and creates.
#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/windows/host_headers.h"
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/run_program.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(CreateNewFileTest, NeverCutsTheFileTheRunHoldsOpenWhateverNameLeadsToIt) {
    TempDir dir;
    const fixture::Bytes contents = fixture::TextBytes("the input");
    WriteFile(dir / "IN.DOC", contents);
    platform::ByteFile input;
    ASSERT_TRUE(platform::OpenExistingFile(dir / "IN.DOC", input));
    platform::ByteFile output;
#ifndef _WIN32
    std::string again = "/proc/self/fd/" + std::to_string(input.handle);
    EXPECT_FALSE(platform::CreateNewFile(again, output));
#endif
    EXPECT_FALSE(platform::CreateNewFile(dir / "in.doc", output));
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), contents);
    platform::CloseFile(input);

    // Once it is closed, it is a file like any other: the new file takes
    // its place, under its own spelling, when it is closed and not before,
    // and nothing else is left in the folder.
    ASSERT_TRUE(platform::CreateNewFile(dir / "in.doc", output));
    const fixture::Bytes written = fixture::TextBytes("the repair");
    platform::WriteBlock(output, written.data(), written.size());
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), contents);
    platform::CloseFile(output);
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), written);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"IN.DOC"});
}

// Runs a test's calls of the layer as one run: what a run learns of the
// host's folders it keeps until the run ends.
void InOneRun(platform::ProgramBody body) { platform::RunProgram({}, platform::ConsoleKind::StandardOutput, body); }

// A folder's entries with names of their own and those with aliases come
// in one order of short names, however two searches take turns over it.
TEST(FindFileTest, TwoSearchesOfOneFolderEachSeeItsWholeOrder) {
    TempDir dir;
    for (const char* name : {"b.doc", "Letter to Bob.wp5", "A long name.doc", "ZED.DOC", "Memo for all.doc"}) {
        WriteFile(dir / name, {});
    }
    static std::string pattern;
    static std::vector<std::string> firstSaw;
    static std::vector<std::string> secondSaw;
    pattern = testing_support::DosForm(dir.path) + "\\*.*";
    InOneRun([] {
        platform::SearchRecord first;
        platform::SearchRecord second;
        if (platform::FindFirstFile(pattern, first) != 0) return;
        firstSaw.push_back(first.name);
        if (platform::FindNextFile(first) != 0) return;
        firstSaw.push_back(first.name);
        for (int code = platform::FindFirstFile(pattern, second); code == 0; code = platform::FindNextFile(second)) {
            secondSaw.push_back(second.name);
        }
        while (platform::FindNextFile(first) == 0) firstSaw.push_back(first.name);
    });
    EXPECT_EQ(firstSaw, secondSaw);
#ifdef _WIN32
    // The volume gives the short names of its own.
    EXPECT_EQ(secondSaw.size(), 5u);
    EXPECT_TRUE(std::is_sorted(secondSaw.begin(), secondSaw.end()));
#else
    EXPECT_EQ(secondSaw, (std::vector<std::string>{"ALONGN~1.DOC", "B.DOC", "LETTER~1.WP5", "MEMOFO~1.DOC", "ZED.DOC"}));
#endif
}

// What a run learnt of a folder, a name it lacks among it, is forgotten
// once the run makes a file there, by any spelling; in a large folder as in
// a small one.
TEST(FindFileTest, ANameFoundMissingIsFoundOnceTheRunMakesIt) {
    for (int fillers : {0, 400}) {
        SCOPED_TRACE(std::to_string(fillers) + " more entries");
        TempDir dir;
        for (int n = 0; n < fillers; ++n) WriteFile(dir / std::to_string(n).append(".TXT"), {});
        static std::string name;
        static std::string spelling;
        static int before;
        static bool made;
        static int after;
        static std::string found;
        name = testing_support::DosForm(dir.path) + "\\NEW.DOC";
        spelling = testing_support::DosForm(dir.path) + "\\new.doc";
        InOneRun([] {
            platform::SearchRecord search;
            before = platform::FindFirstFile(name, search);
            platform::ByteFile file;
            made = platform::CreateNewFile(spelling, file);
            if (made) platform::CloseFile(file);
            after = platform::FindFirstFile(name, search);
            found = search.name;
        });
        EXPECT_NE(before, 0);
        ASSERT_TRUE(made);
        EXPECT_EQ(after, 0);
        EXPECT_EQ(found, "NEW.DOC");
    }
}

#ifdef _WIN32
// On Windows an entry's attributes are its own DOS bits, whatever the
// volume would let the user do.
TEST(QueryAttributesTest, GivesTheEntrysOwnBits) {
    TempDir dir;
    struct Case {
        const char* name;
        DWORD hostBits;
        std::uint16_t expected;
    } cases[] = {{"PLAIN.DOC", FILE_ATTRIBUTE_ARCHIVE, 0x20},
                 {"READONLY.DOC", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE, 0x21},
                 {"HIDDEN.DOC", FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 0x22},
                 // Not read-only too: wine, run by a user other than root,
                 // keeps no system bit on a file it has made read-only.
                 {"SYSTEM.DOC", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE, 0x24}};
    std::string folder = testing_support::DosForm(dir.path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, {});
        ASSERT_TRUE(::SetFileAttributesW(std::filesystem::path(dir / c.name).wstring().c_str(), c.hostBits));
        std::uint16_t attributes = 0;
        EXPECT_EQ(platform::QueryAttributes(folder + "\\" + c.name, attributes), 0);
        EXPECT_EQ(attributes, c.expected);
        ::SetFileAttributesW(std::filesystem::path(dir / c.name).wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::uint16_t attributes = 0;
    EXPECT_EQ(platform::QueryAttributes(folder, attributes), 0);
    EXPECT_EQ(attributes & 0x10, 0x10);
    EXPECT_EQ(platform::QueryAttributes(folder + "\\NOSUCH.DOC", attributes), platform::kFileNotFound);
    EXPECT_EQ(platform::QueryAttributes(folder + "\\NODIR\\X.DOC", attributes), platform::kPathNotFound);
}
#endif

}  // namespace
