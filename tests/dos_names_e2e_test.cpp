// DOS names end to end, for all three programs alike: device names name no
// file, the search sorts in byte order, and the working folder's full DOS
// form names the working folder itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::PrefixFile;
using testing_support::Lines;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kTambrilBanner = testing_support::Banner("TAMBRIL Version 2");
const std::string kVolugantBanner = testing_support::Banner("VOLUGANT");
const std::string kKeldorBanner = testing_support::Banner("KELDOR -- Version 2");

RunResult Tambril(const std::string& folder, const std::string& filespec) {
    return testing_support::Run(TAMBRIL_PATH, {filespec}, folder);
}

// The report of a file that is no WPCorp file.
std::vector<std::string> NotRecognizable(const std::string& name) {
    return {"Report for file " + name, "Not a recognizable WPCorp file", ""};
}

std::vector<std::string> Reports(const std::vector<std::string>& names) {
    std::vector<std::string> lines;
    for (const std::string& name : names) {
        std::vector<std::string> report = NotRecognizable(name);
        lines.insert(lines.end(), report.begin(), report.end());
    }
    return lines;
}

TEST(DeviceNameTest, TambrilAndVolugantFindNoFileByADevicesName) {
    TempDir dir;
    WriteFile(dir / "A.DOC", fixture::TextBytes("text"));
    for (const char* device : {"CON", "nul", "PRN.DOC", "com1.txt", "LPT1"}) {
        SCOPED_TRACE(device);
        RunResult tambril = Tambril(dir.path, device);
        EXPECT_EQ(tambril.out, kTambrilBanner + Lines({std::string("Error in input file specification ") + device}));
        EXPECT_EQ(tambril.exitCode, 1);
        RunResult volugant = testing_support::Run(VOLUGANT_PATH, {device}, dir.path);
        EXPECT_EQ(volugant.out, kVolugantBanner + Lines({"Unable to find or open input file"}));
        EXPECT_EQ(volugant.exitCode, 1);
    }
}

TEST(DeviceNameTest, AHostFileWithADevicesNameIsNoMatch) {
    SKIP_ON_WINDOWS("Windows makes no file of a device's name");
    TempDir dir;
    for (const char* name : {"a.doc", "con.doc", "Nul.doc", "z.doc"}) WriteFile(dir / name, fixture::TextBytes("text"));
    RunResult run = Tambril(dir.path, "*.DOC");
    EXPECT_EQ(run.out, kTambrilBanner + Lines(Reports({"A.DOC", "Z.DOC"})));
    EXPECT_EQ(run.exitCode, 0);
}

TEST(SearchOrderTest, NamesSortAsUnsignedBytes) {
    TempDir dir;
    // "é" in UTF-8 is C3 A9: after every letter, as a byte of 128 or more.
    for (const char* name : {"\xC3\xA9.WP", "A.WP", "Z.WP"}) WriteFile(dir / name, fixture::TextBytes("text"));
    RunResult run = Tambril(dir.path, "*.WP");
    EXPECT_EQ(run.out, kTambrilBanner + Lines(Reports({"A.WP", "Z.WP", "\xC3\xA9.WP"})));
    EXPECT_EQ(run.exitCode, 0);
}

// c/Sub holds OTHER.DOC and c/sub holds IN.DOC. Looked up from the root, a
// folder named SUB is the first of the two in byte order, c/Sub; through the
// working folder's DOS form it is the working folder, whichever that is.
TEST(WorkingFolderTest, ItsFullDosFormNamesItForEveryProgram) {
    SKIP_ON_WINDOWS(testing_support::kCaseTwins);
    TempDir dir;
    for (const char* folder : {"c", "c/Sub", "c/sub"}) testing_support::MakeFolder(dir / folder);
    PrefixFile document;
    document.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(4, 1)}}}};
    const fixture::Bytes bytes = fixture::Build(document);
    WriteFile(dir / "c/Sub/other.doc", bytes);
    WriteFile(dir / "c/sub/in.doc", bytes);
    const std::string sub = testing_support::DosForm(dir / "c/sub");  // C:\TMP\WP...\C\SUB

    auto reportedNames = [&](const std::string& folder, const std::string& spelling) {
        RunResult run = Tambril(folder, spelling + "\\*.*");
        std::vector<std::string> names;
        for (std::size_t at = run.out.find("Report for file "); at != std::string::npos;
             at = run.out.find("Report for file ", at + 1)) {
            std::size_t end = run.out.find("\r\n", at);
            names.push_back(run.out.substr(at + 16, end - at - 16));
        }
        return names;
    };
    // The form with its drive in either case, or from the root without it.
    std::string lower = sub;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& spelling : {sub, lower, sub.substr(2)}) {
        SCOPED_TRACE(spelling);
        const std::string named = spelling == lower ? sub : spelling;  // as TAMBRIL names it
        EXPECT_EQ(reportedNames(dir / "c/sub", spelling), std::vector<std::string>{named + "\\IN.DOC"});
        EXPECT_EQ(reportedNames(dir / "c", spelling), std::vector<std::string>{named + "\\OTHER.DOC"});
    }

    auto keldor = [&](const std::string& folder, const std::string& input) {
        std::filesystem::remove(dir / "OUT.DOC");
        return testing_support::Run(KELDOR_PATH, {input, testing_support::DosForm(dir / "OUT.DOC")}, folder);
    };
    auto volugant = [&](const std::string& folder, const std::string& input) {
        return testing_support::Run(VOLUGANT_PATH, {input}, folder).out;
    };
    const std::string done = kKeldorBanner + Lines({"DONE"});
    const std::string found = kVolugantBanner + Lines({"Input file is not a PRS file"});
    EXPECT_EQ(keldor(dir / "c/sub", sub + "\\in.doc").err, done);
    EXPECT_EQ(keldor(dir / "c", sub + "\\other.doc").err, done);
    RunResult missing = keldor(dir / "c/sub", sub + "\\other.doc");
    EXPECT_EQ(missing.err, kKeldorBanner + Lines({"\a\acannot find --or open-- input file " + sub + "\\OTHER.DOC"}));
    EXPECT_EQ(missing.exitCode, 3);
    EXPECT_EQ(volugant(dir / "c/sub", sub + "\\in.doc"), found);
    EXPECT_EQ(volugant(dir / "c", sub + "\\other.doc"), found);
    EXPECT_EQ(volugant(dir / "c/sub", sub + "\\other.doc"), kVolugantBanner + Lines({"Unable to find or open input file"}));
    // Spelt in small letters, from the root the form leads to the twin of
    // that very name; from either twin it names the working folder.
    for (const char* twin : {"c/sub", "c/Sub"}) {
        SCOPED_TRACE(twin);
        std::string input = lower + (std::string(twin) == "c/sub" ? "\\in.doc" : "\\other.doc");
        EXPECT_EQ(keldor(dir / twin, input).err, done);
        EXPECT_EQ(volugant(dir / twin, input), found);
    }
}


std::string FillerName(int n) {
    std::string name = std::to_string(n);
    name.insert(0, 1, 'F');
    return name.append(".TXT");
}

// A name whose spelling is not on disk names its first case variant in byte
// order, in a small folder, which is read, as in a large one, whose
// variants are looked up one by one; folders on the way alike.
TEST(DosNameCaseTest, ACaseVariantIsTheFirstInByteOrderInAnyFolder) {
    SKIP_ON_WINDOWS(testing_support::kCaseTwins);
    const fixture::Bytes setup = fixture::Build(PrefixFile{.fileType = fixture::kSetup});
    const fixture::Bytes document = fixture::Build(PrefixFile{});
    for (int fillers : {0, 400}) {
        SCOPED_TRACE(std::to_string(fillers) + " more entries");
        TempDir dir;
        for (int n = 0; n < fillers; ++n) WriteFile(dir / FillerName(n), {});
        WriteFile(dir / "Ab.Doc", document);
        WriteFile(dir / "AB.dOC", setup);  // capitals first: the first of the three
        WriteFile(dir / "ab.doc", document);
        for (const char* folder : {"dir", "Dir"}) testing_support::MakeFolder(dir / folder);
        WriteFile(dir / "Dir/x.set", setup);
        WriteFile(dir / "dir/x.set", document);
        for (int n = 0; n < fillers; ++n) WriteFile(dir / ("Dir/" + FillerName(n)), {});
        for (const char* name : {"AB.DOC", "ab.DOC", "DIR\\X.SET", "dIr\\x.SeT"}) {
            SCOPED_TRACE(name);
            RunResult run = Tambril(dir.path, name);
            EXPECT_NE(run.out.find("WordPerfect file type is Setup"), std::string::npos) << run.out;
        }
        // No variant of a name there is: no file, whatever the folder's size.
        EXPECT_NE(Tambril(dir.path, "NONE.DOC").out.find("Error in input file specification NONE.DOC"), std::string::npos);
    }
}
}  // namespace
