// wpcheck -z: every member of a container, nested or not, deleted from a
// disk image or not, is analysed exactly as the same bytes on disk; a
// damaged container gives what it could and says why.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "tests/container_fixtures.h"
#include "tests/wpcheck_support.h"

namespace {

using container_fixture::Entry;
using container_fixture::Kind;
using fixture::Bytes;
using fixture::PrefixFile;
using json = nlohmann::json;
using wpcheck_support::JsonLines;
using wpcheck_support::Wpcheck;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// A small setup file of one block with two short packets, used where a member needs no more than
// to be recognised.
Bytes SetupFile() {
    PrefixFile setup{.fileType = fixture::kSetup};
    setup.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(3, 1)}, {.type = 2, .data = fixture::Pattern(2, 4)}}}};
    return fixture::Build(setup);
}

// A document whose second packet runs past the end of the file.
Bytes CutShort() {
    PrefixFile cut = fixture::LetterARepairChanges();
    // The declared length is raised to 5000 while the packet's data stays as it is, so the length
    // points beyond the end. This is the damage behind exit code 1 in the cross-check.
    cut.blocks[0].packets[1].length = 5000;
    return fixture::Build(cut);
}

// A document of textSize bytes of text whose second index block lies far
// in, in the text: block 1 points on to a copy of block 2 there. With
// noise, the text is bytes no compression makes smaller.
Bytes FarBlockDocument(std::int32_t far, std::size_t textSize, bool noise) {
    PrefixFile layout = fixture::LetterARepairChanges();
    layout.text = fixture::Pattern(textSize, 7);
    std::uint32_t state = 1;
    if (noise) {
        for (std::uint8_t& byte : layout.text) byte = static_cast<std::uint8_t>((state = state * 1103515245 + 12345) >> 24);
    }
    Bytes document = fixture::Build(layout);
    constexpr std::size_t kFirstNext = fixture::kHeaderBytes + 6;
    auto second = static_cast<std::size_t>(fixture::I32At(document, kFirstNext));
    std::copy_n(document.begin() + static_cast<std::ptrdiff_t>(second), fixture::kBlockBytes, document.begin() + far);
    fixture::PutI32(document, kFirstNext, far);
    return document;
}

// One container written to a folder of its own and opened with -z, its
// records as JSON lines.
RunResult OpenedAlone(const TempDir& dir, const std::string& name, const Bytes& bytes) {
    WriteFile(dir / name, bytes);
    return Wpcheck(dir.path, {"-z", "--format", "jsonl", name});
}

// The documents every container of the cross-check holds, by their names
// on disk.
std::vector<Entry> Documents() {
    // The cross-check finds a member by its base name, so these four must stay distinct, and it
    // expects a member count of 4. The floppy test takes element 0 as T50.WP. Adding, renaming or
    // reordering entries touches those places.
    return {{"LETTERS/T50.WP", fixture::Build(fixture::LetterARepairChanges())},
            {"SETUP.SET", SetupFile()},
            {"CUT.DOC", CutShort()},
            {"README.TXT", fixture::TextBytes("plain text\r\n")}};
}

// Works on member paths and on plain names: "outer.tar#bundle.zip#LETTERS/T50.WP" gives "T50.WP".
// Where '#' or '/' is absent the search returns npos, and npos + 1 wraps to 0, so the whole string
// is kept.
std::string BaseName(const std::string& path) {
    std::string name = path.substr(path.rfind('#') + 1);
    return name.substr(name.find_last_of('/') + 1);
}

// A record as wpcheck gives the same bytes on disk: where it lies left out.
json Analysis(json record) {
    for (const char* place : {"path", "containers", "shortName", "deleted", "address", "sectors", "targetUri"}) record.erase(place);
    return record;
}

// One container format: how to build a file of it and what wpcheck should call it. The name ends
// up in the test's name.
struct ContainerCase {
    std::string name;
    std::string file;
    // Gets a folder to work in and a place for an error text. Empty bytes mean that the container
    // could not be made, and the test then stops with that text.
    std::function<Bytes(const std::string& folder, std::string& error)> make;
    std::vector<std::string> chain;  // the formats wpcheck gives, outermost first
};

void PrintTo(const ContainerCase& c, std::ostream* out) { *out << c.name; }

// Builds one warcinfo record, then two records per entry: a request, and the document either
// inside an HTTP response or bare as a resource. The two forms alternate, so entries 0 and 2 are
// responses and 1 and 3 are resources. With four documents that makes 9 records, of which the test
// expects 4 to count as members.
Bytes WarcOf(const std::vector<Entry>& entries, bool gzipped) {
    std::vector<container_fixture::WarcRecord> records = {
        {"warcinfo", "", "application/warc-fields", fixture::TextBytes("software: test\r\n")}};
    bool asResponse = true;
    for (const Entry& entry : entries) {
        std::string uri = "http://example.org/files/" + entry.name;
        records.push_back({"request", uri, "application/http; msgtype=request", fixture::TextBytes("GET / HTTP/1.0\r\n\r\n")});
        if (asResponse) {
            records.push_back({"response", uri, "application/http; msgtype=response", container_fixture::HttpResponse(entry.data)});
        } else {
            records.push_back({"resource", uri, "application/octet-stream", entry.data});
        }
        asResponse = !asResponse;
    }
    return container_fixture::Warc(records, gzipped);
}

std::vector<ContainerCase> ContainerCases() {
    auto archive = [](Kind kind) {
        return [kind](const std::string&, std::string&) { return container_fixture::Archive(kind, Documents()); };
    };
    return {
        {"zip", "docs.zip", archive(Kind::Zip), {"zip"}},
        {"tar_gz", "docs.tar.gz", archive(Kind::TarGz), {"tar.gz"}},
        {"tar_xz", "docs.tar.xz", archive(Kind::TarXz), {"tar.xz"}},
        {"seven_zip", "docs.7z", archive(Kind::SevenZip), {"7z"}},
        {"seven_zip_lzma2_plain_header", "docs.7z",
         [](const std::string&, std::string&) {
             return container_fixture::SevenZipWithPlainHeader(container_fixture::Archive(Kind::SevenZipLzma2, Documents()));
         },
         {"7z"}},
        {"seven_zip_header_encoded_here", "docs.7z",
         [](const std::string&, std::string&) {
             return container_fixture::SevenZipWithEncodedHeader(
                 container_fixture::SevenZipWithPlainHeader(container_fixture::Archive(Kind::SevenZipLzma2, Documents())));
         },
         {"7z"}},
        {"iso", "docs.iso", archive(Kind::Iso), {"iso9660"}},
        {"cpio", "docs.cpio", archive(Kind::Cpio), {"cpio"}},
        {"tar_holding_zip", "outer.tar",
         [](const std::string&, std::string&) {
             return container_fixture::Archive(Kind::Tar, {{"bundle.zip", container_fixture::Archive(Kind::Zip, Documents())}});
         },
         {"tar", "zip"}},
        {"warc_gz", "site.warc.gz", [](const std::string&, std::string&) { return WarcOf(Documents(), true); }, {"warc.gz"}},
        {"warc", "site.warc", [](const std::string&, std::string&) { return WarcOf(Documents(), false); }, {"warc"}},
        {"floppy", "disk.img",
         [](const std::string& folder, std::string& error) { return container_fixture::Floppy(folder, Documents(), {}, error); },
         {"fat12"}},
        {"hard_disk", "hd.img",
         [](const std::string& folder, std::string& error) {
             return container_fixture::BehindPartitionTable(container_fixture::Floppy(folder, Documents(), {}, error));
         },
         {"mbr"}},
    };
}

class ContainerTest : public testing::TestWithParam<ContainerCase> {};

TEST_P(ContainerTest, EveryMemberIsAnalysedAsTheSameBytesOnDisk) {
    const ContainerCase& c = GetParam();
    TempDir dir;
    std::map<std::string, json> loose;
    for (const Entry& entry : Documents()) {
        WriteFile(dir / BaseName(entry.name), entry.data);
        RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "--hash", "sha256", BaseName(entry.name)});
        loose[BaseName(entry.name)] = Analysis(json::parse(run.out));
    }
    std::string error;
    Bytes container = c.make(dir.path, error);
    ASSERT_FALSE(container.empty()) << error;
    WriteFile(dir / c.file, container);
    RunResult run = Wpcheck(dir.path, {"-z", "--format", "jsonl", "--hash", "sha256", c.file});
    EXPECT_EQ(run.exitCode, 1) << "CUT.DOC has damage\n" << run.err;
    std::vector<json> records = JsonLines(run.out);
    ASSERT_FALSE(records.empty());
    std::map<std::string, int> seen;
    for (std::size_t i = 0; i + 1 < records.size(); ++i) {
        const json& record = records[i];
        if (record.contains("container")) continue;  // the zip inside the tar
        std::string name = BaseName(record["path"]);
        ASSERT_TRUE(loose.count(name)) << record.dump();
        EXPECT_EQ(Analysis(record), loose[name]) << record["path"];
        EXPECT_EQ(record["containers"], json(c.chain)) << record["path"];
        EXPECT_TRUE(record["path"].get<std::string>().starts_with(c.file + "#")) << record["path"];
        // Its path leads back to it: given alone, it is checked alone, as it was.
        RunResult alone = Wpcheck(dir.path, {"--format", "jsonl", "--hash", "sha256", record["path"]});
        EXPECT_EQ(json::parse(alone.out), record) << alone.err;
        ++seen[name];
    }
    for (const auto& [name, record] : loose) EXPECT_EQ(seen[name], 1) << name;
    // The container's own record comes last.
    const json& last = records.back();
    EXPECT_EQ(last["path"], c.file);
    ASSERT_TRUE(last.contains("container")) << last.dump();
    EXPECT_EQ(last["container"]["format"], c.chain.front());
    EXPECT_EQ(last["container"]["error"], nullptr);
    EXPECT_EQ(last["container"]["members"], c.chain.size() == 1 ? 4 : 1);
}

INSTANTIATE_TEST_SUITE_P(Formats, ContainerTest, testing::ValuesIn(ContainerCases()),
                         [](const testing::TestParamInfo<ContainerCase>& info) { return info.param.name; });

TEST(WpcheckContainersTest, AFloppysDeletedDocumentIsListedFlaggedAndIdentified) {
    TempDir dir;
    std::vector<Entry> files = Documents();
    files.push_back({"LETTERS/GONE.WP", fixture::Build(fixture::LetterARepairChanges())});
    files.push_back({"LETTERS/Letter to a friend.wp5", SetupFile()});
    std::string error;
    Bytes floppy = container_fixture::Floppy(dir.path, files, {"LETTERS/GONE.WP"}, error);
    ASSERT_FALSE(floppy.empty()) << error;
    WriteFile(dir / "disk.img", floppy);
    WriteFile(dir / "T50.WP", files[0].data);
    json loose = Analysis(json::parse(Wpcheck(dir.path, {"--format", "jsonl", "T50.WP"}).out));
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"-z", "--format", "jsonl", "disk.img"}).out);
    std::map<std::string, json> byPath;
    for (const json& record : records) byPath[record["path"]] = record;
    ASSERT_TRUE(byPath.count("disk.img#LETTERS/?ONE.WP")) << Wpcheck(dir.path, {"-z", "--format", "jsonl", "disk.img"}).out;
    const json& gone = byPath["disk.img#LETTERS/?ONE.WP"];
    EXPECT_EQ(gone["deleted"], true);
    EXPECT_EQ(gone["shortName"], "?ONE.WP");
    EXPECT_EQ(gone["puid"], "x-fmt/393");
    EXPECT_EQ(Analysis(gone), loose);
    const json& kept = byPath["disk.img#LETTERS/T50.WP"];
    EXPECT_EQ(kept["deleted"], false);
    EXPECT_EQ(kept["shortName"], "T50.WP");
    const json& longName = byPath["disk.img#LETTERS/Letter to a friend.wp5"];
    EXPECT_EQ(longName["shortName"], "LETTER~1.WP5");
    EXPECT_EQ(longName["fileType"]["name"], "Setup");
    // In DROID's columns, the deleted one says so in the last.
    std::string droid = Wpcheck(dir.path, {"-z", "--format", "droid", "disk.img"}).out;
    std::istringstream lines(droid);
    int deleted = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("?ONE.WP") == std::string::npos) continue;
        EXPECT_TRUE(line.ends_with(",\"true\"\r")) << line;
        ++deleted;
    }
    EXPECT_EQ(deleted, 1);
}

// Without -z a container is one record, with a note that -z opens it, so
// that a run over an archive does not pass its members over unseen.
// A member's path with a # or % in its names, the host file's too, is
// written so that it leads back to the member; one that leads nowhere is a
// record that says why; its picture is the member's.
TEST(WpcheckContainersTest, AMembersPathLeadsBackToItWhateverItsNamesHold) {
    TempDir dir;
    Bytes inner = container_fixture::Archive(Kind::Zip, {{"MEMO#2 100%.SET", SetupFile()}});
    WriteFile(dir / "BOX#1.tar", container_fixture::Archive(Kind::Tar, {{"in.zip", inner}}));
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"-z", "--format", "jsonl", "BOX#1.tar"}).out);
    ASSERT_EQ(records.size(), 3u);
    const std::string path = "BOX%231.tar#in.zip#MEMO%232 100%25.SET";
    EXPECT_EQ(records[0]["path"], path);
    RunResult alone = Wpcheck(dir.path, {"--format", "jsonl", path});
    EXPECT_EQ(alone.exitCode, 0);
    EXPECT_EQ(json::parse(alone.out), records[0]);

    RunResult nowhere = Wpcheck(dir.path, {"--format", "jsonl", "BOX%231.tar#in.zip#NONE.SET"});
    EXPECT_EQ(nowhere.exitCode, 2);
    json missing = json::parse(nowhere.out);
    EXPECT_EQ(missing["path"], "BOX%231.tar#in.zip#NONE.SET");
    EXPECT_EQ(missing["error"], "could not be read: no member NONE.SET in BOX%231.tar#in.zip");

    RunResult drawn = Wpcheck(dir.path, {"--format", "jsonl", "--map", "member.svg", path});
    EXPECT_EQ(drawn.exitCode, 0) << drawn.err;
    EXPECT_NE(testing_support::ReadFile(dir / "member.svg").size(), 0u);
}

// Standard input is a file to check, whether it is a file or a pipe.
TEST(WpcheckContainersTest, StandardInputIsAFileToCheck) {
    TempDir dir;
    WriteFile(dir / "A.SET", SetupFile());
    json loose = Analysis(json::parse(Wpcheck(dir.path, {"--format", "jsonl", "A.SET"}).out));
    testing_support::RunOptions redirected;
    redirected.stdinFrom = dir / "A.SET";
    RunResult file = Wpcheck(dir.path, {"--format", "jsonl", "-"}, redirected);
    RunResult pipe = testing_support::Run("/bin/sh", {"-c", "cat A.SET | \"$0\" --format jsonl -", WPCHECK_PATH}, dir.path);
    for (const RunResult* run : {&file, &pipe}) {
        json record = json::parse(run->out);
        EXPECT_EQ(record["path"], "-");
        EXPECT_EQ(Analysis(record), loose);
    }
    RunResult both = Wpcheck(dir.path, {"--files-from", "-", "-"}, redirected);
    EXPECT_EQ(both.exitCode, 2);
    EXPECT_EQ(both.err, "wpcheck: -: standard input is the list of paths here, not a file to check\n");
}

// A floppy image cut short is damaged: cut in its data, the files behind
// the cut cannot be read; cut in its folders, none can. Its own record
// says so, in a clause of our own.
TEST(WpcheckContainersTest, AFloppyCutShortIsDamaged) {
    TempDir dir;
    std::string error;
    Bytes floppy = container_fixture::Floppy(dir.path, Documents(), {}, error);
    ASSERT_FALSE(floppy.empty()) << error;
    for (std::size_t size : {std::size_t{700000}, std::size_t{18000}}) {
        SCOPED_TRACE(size);
        WriteFile(dir / "cut.img", Bytes(floppy.begin(), floppy.begin() + static_cast<std::ptrdiff_t>(size)));
        RunResult run = Wpcheck(dir.path, {"-z", "--format", "jsonl", "cut.img"});
        EXPECT_EQ(run.exitCode, 1);
        std::vector<json> records = JsonLines(run.out);
        ASSERT_FALSE(records.empty());
        const json& image = records.back();
        EXPECT_EQ(image["path"], "cut.img");
        EXPECT_EQ(image["container"]["error"],
                  "it is cut short: its volume runs to byte " + std::to_string(floppy.size()) + ", the image holds " +
                      std::to_string(size));
        ASSERT_EQ(image["findings"].size(), 1u);
        EXPECT_EQ(image["findings"][0]["code"], "container-damaged");
        for (const json& member : records) {
            if (member["readable"] == false) {
                EXPECT_EQ(member["error"], "could not be read: its clusters cannot be read");
            }
        }
    }
}

// A partition that runs past the image's end, or begins there, is the
// image's damage, named; what of it the image holds is read.
TEST(WpcheckContainersTest, APartitionPastTheImagesEndIsNamed) {
    TempDir dir;
    std::string error;
    Bytes floppy = container_fixture::Floppy(dir.path, {{"ONE.SET", SetupFile()}}, {}, error);
    ASSERT_FALSE(floppy.empty()) << error;
    const std::string end = std::to_string(63 + floppy.size() / 512);
    struct Case {
        const char* name;
        std::uint32_t first, sectors;
        std::size_t members;
        std::string error;
    };
    const Case cases[] = {
        {"long.img", 63, 4 * 2880, 1, "partition 1 (sectors 63 to 11582) runs past the image's end, at sector " + end},
        {"far.img", 100000, 2880, 0, "partition 1 (sectors 100000 to 102879) runs past the image's end, at sector " + end},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunResult run = OpenedAlone(dir, c.name, container_fixture::BehindPartitionTable(floppy, c.first, c.sectors));
        EXPECT_EQ(run.exitCode, 1);
        std::vector<json> records = JsonLines(run.out);
        ASSERT_EQ(records.size(), c.members + 1) << run.out;
        const json& image = records.back();
        EXPECT_EQ(image["container"]["format"], "mbr");
        EXPECT_EQ(image["container"]["error"], c.error);
        ASSERT_EQ(image["findings"].size(), 1u);
        EXPECT_EQ(image["findings"][0]["code"], "container-damaged");
    }
}

TEST(WpcheckContainersTest, WithoutZAContainerIsOneRecordThatSaysSo) {
    TempDir dir;
    WriteFile(dir / "docs.zip", container_fixture::Archive(Kind::Zip, Documents()));
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "docs.zip"});
    std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["path"], "docs.zip");
    EXPECT_FALSE(records[0].contains("container"));
    ASSERT_EQ(records[0]["findings"].size(), 1u);
    EXPECT_EQ(records[0]["findings"][0]["code"], "container-not-opened");
    EXPECT_EQ(records[0]["findings"][0]["message"],
              "an archive (zip, tar, 7z, cpio, cab, rar or ISO 9660): -z opens it and checks its members");
    EXPECT_EQ(records[0]["damage"], false);
    EXPECT_EQ(run.exitCode, 0);
}

// Cut short in its second member, a container gives the first, then its
// own record with the error; the run goes on to the next path. A file
// compressed alone and cut short is its member, read as far as it goes,
// then the same. A member that cannot be read whole is damage, of the
// container: named by its path, it is its own record and the run's damage.
TEST(WpcheckContainersTest, ADamagedContainerGivesTheMembersReadThenItsError) {
    // A document whose text no compression makes smaller, so that half the
    // stream is half of it, and whose second index block lies 300,000
    // bytes in, in the half cut off.
    Bytes document = FarBlockDocument(300000, 400000, true);
    std::vector<Entry> entries = {{"ONE.SET", SetupFile()}, {"TWO.WP", document}};
    struct Case {
        const char* name;
        Bytes whole;
        std::size_t cut;
        std::vector<std::string> paths;  // of the records, the next path's too
    };
    Bytes tar = container_fixture::Archive(Kind::Tar, entries);
    Bytes tarGz = container_fixture::Archive(Kind::TarGz, entries);
    Bytes gz = container_fixture::Gzip(document);
    const Case cases[] = {
        {"cut.tar", tar, 512 * 4, {"cut.tar#ONE.SET", "cut.tar#TWO.WP", "cut.tar", "ONE.SET"}},
        {"cut.tar.gz", tarGz, tarGz.size() / 2, {"cut.tar.gz#ONE.SET", "cut.tar.gz#TWO.WP", "cut.tar.gz", "ONE.SET"}},
        {"TWO.WP.gz", gz, gz.size() / 2, {"TWO.WP.gz#TWO.WP", "TWO.WP.gz", "ONE.SET"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        WriteFile(dir / c.name, Bytes(c.whole.begin(), c.whole.begin() + static_cast<std::ptrdiff_t>(c.cut)));
        WriteFile(dir / "ONE.SET", SetupFile());
        RunResult run = Wpcheck(dir.path, {"-z", "--format", "jsonl", c.name, "ONE.SET"});
        EXPECT_EQ(run.exitCode, 1);
        std::vector<json> records = JsonLines(run.out);
        std::vector<std::string> paths;
        for (const json& record : records) paths.push_back(record["path"]);
        ASSERT_EQ(paths, c.paths) << run.out;
        const json& unread = records[records.size() - 3];
        EXPECT_TRUE(unread["error"].get<std::string>().starts_with("could not be read: ")) << unread.dump();
        const json& container = records[records.size() - 2];
        EXPECT_TRUE(container["container"]["error"].is_string()) << container.dump();
        ASSERT_FALSE(container["findings"].empty());
        EXPECT_EQ(container["findings"][0]["code"], "container-damaged");
        EXPECT_EQ(container["damage"], true);
        // Among the records with findings, as a file that cannot be read is.
        std::vector<json> withFindings = JsonLines(Wpcheck(dir.path, {"-z", "--only-findings", "--format", "jsonl", c.name}).out);
        EXPECT_TRUE(std::any_of(withFindings.begin(), withFindings.end(),
                                [&](const json& record) { return record["path"] == unread["path"]; }));
        // The member alone.
        RunResult member = Wpcheck(dir.path, {"--format", "jsonl", unread["path"]});
        EXPECT_EQ(member.exitCode, 1) << member.err;
        ASSERT_EQ(JsonLines(member.out).size(), 1u) << member.out;
        EXPECT_EQ(JsonLines(member.out)[0]["error"], unread["error"]);
    }
}

// A stream that cannot be decoded to its end is the container's damage,
// whatever its members' records say: a gzip member's trailer (CRC-32 and
// length) is checked, which libarchive's decoder does not.
TEST(WpcheckContainersTest, AStreamThatCannotBeDecodedIsADamagedContainer) {
    Bytes tarGz = container_fixture::Archive(Kind::TarGz, {{"ONE.SET", SetupFile()}});
    Bytes gz = container_fixture::Gzip(SetupFile());
    auto offBy = [](Bytes bytes, std::size_t fromEnd) {
        bytes[bytes.size() - fromEnd] ^= 1;
        return bytes;
    };
    container_fixture::WarcRecord first{"resource", "http://example.org/ONE.SET", "application/octet-stream", SetupFile()};
    container_fixture::WarcRecord second{"resource", "http://example.org/TWO.SET", "application/octet-stream", SetupFile()};
    Bytes warcFirst = container_fixture::Warc({first}, true);
    Bytes warcBoth = container_fixture::Warc({first, second}, true);
    // The second record's gzip member, its CRC-32 (8 bytes from the end) off by one.
    Bytes warcBad = offBy(warcBoth, 8);
    Bytes tarXz = container_fixture::Archive(Kind::TarXz, {{"ONE.SET", SetupFile()}});
    // Members enough that libarchive compresses the header.
    Bytes sevenZip = container_fixture::Archive(Kind::SevenZipLzma2, Documents());
    const char* hungry = "its folder 1 asks a decoder for 1536 MiB (its dictionary), more than the 64 MiB wpcheck gives one: "
                         "it is not read";
    Bytes iso(0x9000, 0);
    std::copy_n("\x01" "CD001", 6, iso.begin() + 0x8000);
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<std::string> members;  // the records before the container's
        const char* format;
        const char* error;
    };
    const Case cases[] = {
        {"early.tar.gz", Bytes(tarGz.begin(), tarGz.begin() + 20), {}, "gz", "its gzip member 1 is cut short"},
        {"crc.tar.gz", offBy(tarGz, 8), {"crc.tar.gz#ONE.SET"}, "tar.gz", "its gzip member 1 is damaged: incorrect data check"},
        {"length.tar.gz", offBy(tarGz, 4), {"length.tar.gz#ONE.SET"}, "tar.gz",
         "its gzip member 1 is damaged: incorrect length check"},
        {"ONE.SET.gz", offBy(gz, 8), {"ONE.SET.gz#ONE.SET"}, "gz", "its gzip member 1 is damaged: incorrect data check"},
        // The second record's bytes are decoded before its trailer is met.
        {"site.warc.gz", warcBad, {"site.warc.gz#http://example.org/ONE.SET", "site.warc.gz#http://example.org/TWO.SET"},
         "warc.gz", "its gzip member 2 is damaged: incorrect data check"},
        {"junk.iso", iso, {}, "iso9660", nullptr},
        // A dictionary of 1.5 GiB is refused before it is taken.
        {"big.tar.xz", container_fixture::XzClaimingDictionary(tarXz, 37), {}, "xz",
         "its xz stream needs more than 64 MiB of memory to decode (its dictionary), more than wpcheck gives a decoder"},
        {"check.tar.xz", offBy(tarXz, 20), {"check.tar.xz#ONE.SET"}, "tar.xz", "its xz stream is damaged"},
        // A 7z's header asks the same of its own decoder, or of its members'.
        {"header.7z", container_fixture::SevenZipClaimingDictionary(sevenZip, 37), {}, "7z", hungry},
        {"members.7z", container_fixture::SevenZipClaimingDictionary(container_fixture::SevenZipWithPlainHeader(sevenZip), 37),
         {}, "7z", hungry},
        {"inside.7z",
         container_fixture::SevenZipWithEncodedHeader(
             container_fixture::SevenZipClaimingDictionary(container_fixture::SevenZipWithPlainHeader(sevenZip), 37)),
         {}, "7z", hungry},
    };
    ASSERT_GT(warcBoth.size(), warcFirst.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult run = OpenedAlone(dir, c.name, c.bytes);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        std::vector<json> records = JsonLines(run.out);
        ASSERT_FALSE(records.empty()) << run.out;
        const json& container = records.back();
        EXPECT_EQ(container["path"], c.name);
        EXPECT_EQ(container["container"]["format"], c.format) << container.dump();
        EXPECT_EQ(container["container"]["members"], c.members.size());
        if (c.error != nullptr) {
            EXPECT_EQ(container["container"]["error"], c.error);
        }
        ASSERT_FALSE(container["findings"].empty()) << container.dump();
        EXPECT_EQ(container["findings"][0]["code"], "container-damaged");
        std::vector<std::string> paths;
        for (std::size_t i = 0; i + 1 < records.size(); ++i) paths.push_back(records[i]["path"]);
        EXPECT_EQ(paths, c.members);
        // The tar's member was read whole before its trailer was met.
        if (std::string(c.name) != "ONE.SET.gz" && !c.members.empty()) {
            EXPECT_EQ(records[0]["readable"], true);
        }
    }
}

// Every member is read to its end, so that what its container stores to
// check it is checked: one byte changed deep in a member, past all its
// analysis reads, is damage of the member and of its container (or, for a
// compressed stream, of the stream). --quick reads only what the analysis
// needs, and sees nothing.
TEST(WpcheckContainersTest, AByteChangedDeepInAMemberIsDamage) {
    Bytes noise = FarBlockDocument(100, 300000, true);  // a document; its analysis reads its first bytes only
    std::vector<Entry> entries = {{"ONE.SET", SetupFile()}, {"NOISE.WP", noise}};
    auto changed = [](Bytes bytes, double at) {
        bytes[static_cast<std::size_t>(static_cast<double>(bytes.size()) * at)] ^= 0x55;
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        const char* member;  // the record with member-damaged; null where the stream's damage is the container's
        bool quickSees;      // whether --quick sees the stream's damage
    };
    const Case cases[] = {
        {"stored.zip", changed(container_fixture::StoredZip(entries, false), 0.6), "stored.zip#NOISE.WP", false},
        {"deflated.zip", changed(container_fixture::Archive(Kind::Zip, entries), 0.6), "deflated.zip#NOISE.WP", false},
        // 7z's members share one stream: the next member's reading fails too.
        {"docs.7z", changed(container_fixture::Archive(Kind::SevenZip, entries), 0.6), "docs.7z#NOISE.WP", true},
        {"docs.tar.gz", changed(container_fixture::Archive(Kind::TarGz, entries), 0.6), nullptr, true},
        {"docs.tar.xz", changed(container_fixture::Archive(Kind::TarXz, entries), 0.6), nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult run = OpenedAlone(dir, c.name, c.bytes);
        EXPECT_EQ(run.exitCode, 1) << run.out;
        std::map<std::string, json> records;
        for (const json& record : JsonLines(run.out)) records[record["path"]] = record;
        auto codes = [&](const std::string& path) {
            std::set<std::string> found;
            for (const json& finding : records[path]["findings"]) found.insert(finding["code"]);
            return found;
        };
        if (c.member != nullptr) {
            EXPECT_TRUE(codes(c.member).count("member-damaged")) << records[c.member].dump();
            EXPECT_EQ(records[c.member]["readable"], true);
            EXPECT_TRUE(codes(c.name).count("member-damaged")) << records[c.name].dump();
            EXPECT_FALSE(codes(std::string(c.name) + "#ONE.SET").count("member-damaged"));
            // The same record when it is made twice, for --only-findings;
            // hashed as its bytes came where they all came (a stored
            // member's CRC-32 is checked only once they have).
            auto member = [&](const std::vector<std::string>& options) {
                std::vector<std::string> arguments = {"-z", "--hash", "md5", "--format", "jsonl", c.name};
                arguments.insert(arguments.end(), options.begin(), options.end());
                for (const json& record : JsonLines(Wpcheck(dir.path, arguments).out)) {
                    if (record["path"] == c.member) return record;
                }
                return json();
            };
            const json hashed = member({});
            if (std::string(c.name) == "stored.zip") {
                EXPECT_TRUE(hashed["hashes"]["md5"].is_string()) << hashed.dump();
            }
            EXPECT_EQ(member({"--only-findings"}), hashed);
        } else {
            EXPECT_TRUE(codes(c.name).count("container-damaged")) << records[c.name].dump();
        }
        // --quick: no member is read past its analysis; a stream's own
        // checks still see what reading the container meets.
        std::string quick = Wpcheck(dir.path, {"-z", "--quick", "--format", "jsonl", c.name}).out;
        EXPECT_EQ(quick.find("member-damaged"), std::string::npos) << quick;
        EXPECT_EQ(quick.find("container-damaged") != std::string::npos, c.quickSees) << quick;
    }
}

// A zip is read by its own tables first: members that share bytes (how a
// small zip claims terabytes) are refused whole, with no member read; an
// end record cut short is damage, the members read all the same.
TEST(WpcheckContainersTest, AZipWhoseMembersOverlapIsRefusedAndACutEndRecordIsDamage) {
    std::vector<Entry> entries = {{"ONE.SET", SetupFile()}, {"TWO.SET", SetupFile()}, {"THREE.SET", SetupFile()}};
    Bytes zip = container_fixture::Archive(Kind::Zip, entries);
    // The end record cut after 12 of its 22 bytes.
    const std::string endMark = "PK\x05\x06";
    auto end = std::find_end(zip.begin(), zip.end(), endMark.begin(), endMark.end());
    ASSERT_NE(end, zip.end());
    Bytes cut(zip.begin(), end + 12);
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t members;
        const char* code;  // the container's finding; null for none
        std::string error;
    };
    const Case cases[] = {
        {"stored.zip", container_fixture::StoredZip(entries, false), 3, nullptr, ""},
        {"quoting.zip", container_fixture::StoredZip(entries, true), 0, "zip-overlap",
         "two of its members share bytes (TWO.SET begins inside ONE.SET, at offset 37): it is not read"},
        {"cut.zip", cut, 3, "container-damaged", "its end record is missing or cut short"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult run = OpenedAlone(dir, c.name, c.bytes);
        std::vector<json> records = JsonLines(run.out);
        ASSERT_EQ(records.size(), c.members + 1) << run.out;
        for (std::size_t i = 0; i < c.members; ++i) EXPECT_EQ(records[i]["size"], SetupFile().size()) << records[i].dump();
        const json& container = records.back();
        EXPECT_EQ(container["container"]["format"], "zip");
        EXPECT_EQ(container["container"]["members"], c.members);
        if (c.code == nullptr) {
            EXPECT_EQ(container["findings"], json::array()) << container.dump();
            EXPECT_EQ(run.exitCode, 0);
            continue;
        }
        EXPECT_EQ(container["container"]["error"], c.error);
        ASSERT_EQ(container["findings"].size(), 1u) << container.dump();
        EXPECT_EQ(container["findings"][0]["code"], c.code);
        EXPECT_EQ(run.exitCode, 1);
    }
}

// Every entry a container holds has a record: a hard link names the member
// whose bytes it shares, a symbolic link its target; a FIFO or a device
// says what it is. None holds bytes to check, and none is damage.
TEST(WpcheckContainersTest, EveryEntryIsARecordLinksAndDevicesAsWhatTheyAre) {
    using container_fixture::EntryType;
    Entry hard{"HARD.SET", {}, EntryType::HardLink, "ONE.SET"};
    Entry soft{"SOFT.SET", {}, EntryType::SymbolicLink, "ONE.SET"};
    Entry fifo{"PIPE", {}, EntryType::Fifo, ""};
    Entry device{"NULL", {}, EntryType::CharacterDevice, ""};
    struct Case {
        const char* name;
        Kind kind;
        std::vector<Entry> entries;
        // Each record's member and why it holds no bytes (empty for one checked), in order.
        std::vector<std::pair<std::string, std::string>> records;
    };
    const std::string elsewhere = "a hard link: its bytes are kept under another of its names";
    const Case cases[] = {
        {"all.tar", Kind::Tar, {{"ONE.SET", SetupFile()}, hard, soft, fifo, device},
         {{"ONE.SET", ""}, {"HARD.SET", "a hard link to ONE.SET"}, {"SOFT.SET", "a symbolic link to ONE.SET"},
          {"PIPE", "a FIFO"}, {"NULL", "a character device"}}},
        {"links.cpio", Kind::Cpio, {{"ONE.SET", SetupFile()}, hard, soft},
         {{"ONE.SET", ""}, {"HARD.SET", "a hard link to ONE.SET"}, {"SOFT.SET", "a symbolic link to ONE.SET"}}},
        // As GNU cpio writes them: the bytes with the last name.
        {"last.cpio", Kind::Cpio, {hard, {"ONE.SET", SetupFile()}}, {{"HARD.SET", elsewhere}, {"ONE.SET", ""}}},
        // Rock Ridge: libarchive's writer puts the bytes under the name it meets first.
        {"links.iso", Kind::Iso, {{"ONE.SET", SetupFile()}, hard, soft},
         {{"HARD.SET", ""}, {"ONE.SET", "a hard link to HARD.SET"}, {"SOFT.SET", "a symbolic link to ONE.SET"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        RunResult run = OpenedAlone(dir, c.name, container_fixture::Archive(c.kind, c.entries));
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::vector<json> records = JsonLines(run.out);
        ASSERT_EQ(records.size(), c.records.size() + 1) << run.out;
        for (std::size_t i = 0; i < c.records.size(); ++i) {
            const json& record = records[i];
            EXPECT_EQ(record["path"], std::string(c.name) + "#" + c.records[i].first);
            if (c.records[i].second.empty()) {
                EXPECT_EQ(record["size"], SetupFile().size()) << record.dump();
                EXPECT_EQ(record["skipped"], nullptr);
            } else {
                EXPECT_EQ(record["skipped"], c.records[i].second) << record.dump();
                EXPECT_EQ(record["size"], nullptr);
            }
        }
        EXPECT_EQ(records.back()["container"]["members"], c.records.size());
    }
}

// Four levels by default: a container five deep is left shut, and says why.
TEST(WpcheckContainersTest, ContainersAreOpenedToTheDepthAsked) {
    TempDir dir;
    Bytes nested = container_fixture::Archive(Kind::Zip, {{"A.SET", SetupFile()}});
    for (const char* name : {"l5.zip", "l4.zip", "l3.zip"}) nested = container_fixture::Archive(Kind::Zip, {{name, nested}});
    WriteFile(dir / "outer.zip", container_fixture::Archive(Kind::Zip, {{"l2.zip", nested}}));
    auto paths = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> found;
        for (const json& record : JsonLines(Wpcheck(dir.path, arguments).out)) {
            found.push_back(record["path"].get<std::string>() + (record.contains("container") ? " opened" : ""));
        }
        return found;
    };
    using Paths = std::vector<std::string>;
    EXPECT_EQ(paths({"-z", "--format", "jsonl", "outer.zip"}),
              (Paths{"outer.zip#l2.zip#l3.zip#l4.zip#l5.zip", "outer.zip#l2.zip#l3.zip#l4.zip opened",
                     "outer.zip#l2.zip#l3.zip opened", "outer.zip#l2.zip opened", "outer.zip opened"}));
    EXPECT_EQ(paths({"-z", "--depth", "5", "--format", "jsonl", "outer.zip"}),
              (Paths{"outer.zip#l2.zip#l3.zip#l4.zip#l5.zip#A.SET", "outer.zip#l2.zip#l3.zip#l4.zip#l5.zip opened",
                     "outer.zip#l2.zip#l3.zip#l4.zip opened", "outer.zip#l2.zip#l3.zip opened", "outer.zip#l2.zip opened",
                     "outer.zip opened"}));
    EXPECT_EQ(paths({"-z", "--depth", "2", "--format", "jsonl", "outer.zip"}),
              (Paths{"outer.zip#l2.zip#l3.zip", "outer.zip#l2.zip opened", "outer.zip opened"}));
    // The one left shut says why.
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"-z", "--depth", "2", "--format", "jsonl", "outer.zip"}).out);
    ASSERT_FALSE(records.empty());
    ASSERT_EQ(records[0]["findings"].size(), 1u);
    EXPECT_EQ(records[0]["findings"][0]["message"], "an archive (zip, tar, 7z, cpio, cab, rar or ISO 9660): nested deeper than --depth opens");
}

// A document compressed alone is its one member, named as its file less
// the ending; one whose size is given nowhere and runs past 64 MiB is
// skipped, not spooled to its end.
TEST(WpcheckContainersTest, AFileCompressedAloneIsItsMemberUnlessItRunsTooLong) {
    TempDir dir;
    Bytes document = fixture::Build(fixture::LetterARepairChanges());
    WriteFile(dir / "T50.WP", document);
    WriteFile(dir / "T50.WP.gz", container_fixture::Gzip(document));
    // The longest a member of no stated size may run is 64 MiB, to the byte.
    WriteFile(dir / "FULL.WP.gz", container_fixture::Gzip(fixture::Pattern(64 * 1024 * 1024, 1)));
    WriteFile(dir / "LONG.WP.gz", container_fixture::Gzip(fixture::Pattern(64 * 1024 * 1024 + 1, 1)));
    json loose = Analysis(json::parse(Wpcheck(dir.path, {"--format", "jsonl", "T50.WP"}).out));
    std::vector<json> records =
        JsonLines(Wpcheck(dir.path, {"-z", "--format", "jsonl", "T50.WP.gz", "FULL.WP.gz", "LONG.WP.gz"}).out);
    ASSERT_EQ(records.size(), 6u);
    EXPECT_EQ(records[0]["path"], "T50.WP.gz#T50.WP");
    EXPECT_EQ(records[0]["containers"], json({"gz"}));
    EXPECT_EQ(Analysis(records[0]), loose);
    EXPECT_EQ(records[2]["path"], "FULL.WP.gz#FULL.WP");
    EXPECT_TRUE(records[2]["skipped"].is_null());
    EXPECT_EQ(records[2]["size"], 64 * 1024 * 1024);
    EXPECT_EQ(records[4]["path"], "LONG.WP.gz#LONG.WP");
    EXPECT_EQ(records[4]["skipped"], "its size is given nowhere, and it runs past 64 MiB");
    EXPECT_EQ(records[5]["container"]["members"], 1);
}

// The second index block 3 MiB into a member of a compressed tar, or
// across the 1 MiB the member keeps in memory: read back from the member's
// scratch file, as is the whole member for its hash; the file is gone when
// the run ends.
TEST(WpcheckContainersTest, AMemberReadBeyondWhatMemoryHoldsIsReadFromItsScratchFile) {
    for (std::int32_t far : {3 * 1024 * 1024, 1024 * 1024 - 10}) {
        SCOPED_TRACE(far);
        TempDir dir;
        Bytes document = FarBlockDocument(far, 4 * 1024 * 1024, false);
        WriteFile(dir / "FAR.WP", document);
        WriteFile(dir / "far.tar.gz", container_fixture::Archive(Kind::TarGz, {{"FAR.WP", document}}));
        testing_support::MakeFolder(dir / "scratch");
        json loose = Analysis(json::parse(Wpcheck(dir.path, {"--format", "jsonl", "--hash", "md5", "FAR.WP"}).out));
        ASSERT_EQ(loose["blocks"][1]["offset"], far);
        ::setenv("TMPDIR", (dir / "scratch").c_str(), 1);
        std::vector<json> records =
            JsonLines(Wpcheck(dir.path, {"-z", "--format", "jsonl", "--hash", "md5", "far.tar.gz"}).out);
        ::unsetenv("TMPDIR");
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(Analysis(records[0]), loose);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "scratch"));
#ifdef WP_NO_NAMELESS_FILES
        // Where the file system makes no nameless files, the scratch file
        // has a name, which is taken away at once.
        RunResult named = testing_support::Run(
            "/usr/bin/env",
            {"LD_PRELOAD=" WP_NO_NAMELESS_FILES, "TMPDIR=" + dir / "scratch", "ASAN_OPTIONS=verify_asan_link_order=0",
             WPCHECK_PATH, "-z", "--format", "jsonl", "--hash", "md5", "far.tar.gz"},
            dir.path);
        ASSERT_EQ(JsonLines(named.out).size(), 2u) << named.err;
        EXPECT_EQ(Analysis(JsonLines(named.out)[0]), loose);
        EXPECT_TRUE(std::filesystem::is_empty(dir / "scratch"));
#endif
    }
}

// The scratch space members take is the run's budget (--scratch-limit): a
// member whose reading needs more is skipped and named on standard error,
// exit 2 (the host's limit, not the file's damage); a member's hash needs
// no scratch space; a full scratch disk is a limit as the budget is.
TEST(WpcheckContainersTest, AMemberThatNeedsMoreScratchThanTheBudgetIsSkipped) {
    TempDir dir;
    // A document whose second block lies 3 MiB in, and a zip of 4 MiB, whose
    // reader seeks to its end first.
    Bytes far = FarBlockDocument(3 * 1024 * 1024, 4 * 1024 * 1024, false);
    Bytes zip = container_fixture::Archive(Kind::Zip, {{"A.SET", SetupFile()}, {"NOISE.BIN", FarBlockDocument(100, 4 << 20, true)}});
    Bytes big = fixture::Pattern(6 * 1024 * 1024, 3);
    WriteFile(dir / "BIG.BIN", big);
    WriteFile(dir / "held.tar", container_fixture::Archive(Kind::Tar, {{"FAR.WP", far}, {"in.zip", zip}, {"BIG.BIN", big}}));
    testing_support::MakeFolder(dir / "scratch");
    auto run = [&](const std::vector<std::string>& options) {
        ::setenv("TMPDIR", (dir / "scratch").c_str(), 1);
        std::vector<std::string> arguments = {"-z", "--format", "jsonl"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back("held.tar");
        RunResult done = Wpcheck(dir.path, arguments);
        ::unsetenv("TMPDIR");
        EXPECT_TRUE(std::filesystem::is_empty(dir / "scratch"));
        return done;
    };
    RunResult whole = run({"--hash", "md5"});
    EXPECT_EQ(whole.err, "");
    EXPECT_EQ(whole.out.find("\"skipped\":\"scratch"), std::string::npos);
    std::string budget = "scratch budget: reading it needs more than the run's 1 MiB of scratch space (--scratch-limit) keeps";
    RunResult held = run({"--scratch-limit", "1M", "--hash", "md5"});
    EXPECT_EQ(held.exitCode, 2);
    // A zip is read from its end, which lies past what is kept: it is
    // skipped whole, none of its members read from its start.
    EXPECT_EQ(held.err, "wpcheck: held.tar#FAR.WP: skipped: " + budget + "\nwpcheck: held.tar#in.zip: skipped: " + budget + "\n");
    std::map<std::string, json> records;
    for (const json& record : JsonLines(held.out)) records[record["path"]] = record;
    EXPECT_EQ(records["held.tar#FAR.WP"]["skipped"], budget);
    EXPECT_EQ(records.count("held.tar#in.zip#A.SET"), 0u);
    EXPECT_EQ(records["held.tar#in.zip"]["skipped"], budget);
    // Hashed as its bytes streamed by, and checked, though most of it was
    // never kept.
    json wholeBig = JsonLines(Wpcheck(dir.path, {"--format", "jsonl", "--hash", "md5", "BIG.BIN"}).out)[0];
    EXPECT_EQ(records["held.tar#BIG.BIN"]["hashes"], wholeBig["hashes"]);
    EXPECT_TRUE(records["held.tar#BIG.BIN"]["skipped"].is_null());
    EXPECT_TRUE(records["held.tar"]["container"]["error"].is_null());
    // A scratch disk too small for what the budget would keep.
    std::string script = "TMPDIR=small \"$0\" -z --format jsonl --scratch-limit 100M held.tar; echo \"exit $?\"";
    RunResult full;
    testing_support::MakeFolder(dir / "small");
    if (testing_support::RunWithPrivateTmpfs("small", script, WPCHECK_PATH, dir.path, full)) {
        EXPECT_NE(full.out.find("\"path\":\"held.tar#FAR.WP\",\"containers\":[\"tar\"],\"readable\":false,\"error\":null,"
                                "\"skipped\":\"scratch space: the scratch disk would take no more of it\""),
                  std::string::npos)
            << full.out;
        EXPECT_TRUE(full.out.ends_with("exit 2\n")) << full.out;
    }
}

// A floppy laid out by hand: folders whose entries all lead to the next
// level's one folder are walked a folder at a time, each once; a file whose
// chain of clusters loops, or leads out of the volume, cannot be read.
TEST(WpcheckContainersTest, AFloppysFoldersAreWalkedOnceAndABrokenChainIsAnError) {
    using container_fixture::FatEntry;
    container_fixture::FatLayout fan;
    constexpr std::uint16_t kLevels = 12;
    // The root and each level's folder (at clusters 2 to 13) hold four
    // entries for the next level's folder: 4^12 paths, 12 folders.
    for (std::uint16_t level = 0; level <= kLevels; ++level) {
        std::vector<FatEntry> entries;
        for (char c = 'A'; c < 'E'; ++c) {
            entries.push_back(level < kLevels ? FatEntry{std::string(1, c) + std::to_string(level), true, std::uint16_t(2 + level), 0}
                                              : FatEntry{});
        }
        if (level == kLevels) entries = {{"A.SET", false, 100, static_cast<std::uint32_t>(SetupFile().size())}};
        if (level == 0) {
            fan.root = entries;
        } else {
            fan.folders[std::uint16_t(1 + level)] = entries;
        }
    }
    fan.data[100] = SetupFile();
    // A file whose chain loops, and one whose chain leads out of the volume.
    fan.root.push_back({"LOOP.SET", false, 200, 5000});
    fan.data[200] = fixture::Pattern(512, 1);
    fan.data[201] = fixture::Pattern(512, 2);
    fan.next[200] = 201;
    fan.next[201] = 200;
    fan.root.push_back({"AWAY.SET", false, 300, 5000});
    fan.data[300] = fixture::Pattern(512, 3);
    fan.next[300] = 4000;
    TempDir dir;
    WriteFile(dir / "fan.img", container_fixture::FatFloppy(fan));
    testing_support::RunOptions bounded;
    bounded.secondsAllowed = 30;
    RunResult run = Wpcheck(dir.path, {"-z", "--format", "jsonl", "fan.img"}, bounded);
    std::vector<std::string> paths;
    std::map<std::string, json> records;
    for (const json& record : JsonLines(run.out)) {
        paths.push_back(record["path"]);
        records[record["path"]] = record;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"fan.img#A0/A1/A2/A3/A4/A5/A6/A7/A8/A9/A10/A11/A.SET", "fan.img#LOOP.SET",
                                               "fan.img#AWAY.SET", "fan.img"}));
    EXPECT_EQ(records["fan.img#A0/A1/A2/A3/A4/A5/A6/A7/A8/A9/A10/A11/A.SET"]["damage"], false);
    for (const char* broken : {"fan.img#LOOP.SET", "fan.img#AWAY.SET"}) {
        SCOPED_TRACE(broken);
        EXPECT_TRUE(records[broken]["error"].get<std::string>().starts_with("could not be read: ")) << records[broken];
    }
    EXPECT_EQ(records["fan.img"]["container"]["error"], "2 of its files cannot be read");
    EXPECT_EQ(run.exitCode, 1);
}

// A shard's name is in the records of a container's members as in its own.
TEST(WpcheckContainersTest, EveryMemberNamesTheShard) {
    TempDir dir;
    WriteFile(dir / "two.zip", container_fixture::Archive(Kind::Zip, {{"A.SET", SetupFile()}, {"B.SET", SetupFile()}}));
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"-z", "--format", "jsonl", "--shard-id", "s9", "two.zip"}).out);
    ASSERT_EQ(records.size(), 3u);
    for (const json& record : records) EXPECT_EQ(record["shard"], "s9") << record["path"];
}

// Containers checked on several threads at once: their members' records
// and their own come out in the walk's order, as on one thread.
TEST(WpcheckContainersTest, ManyContainersOnManyThreadsKeepTheWalkOrder) {
    TempDir dir;
    std::vector<std::string> arguments = {"-z", "--format", "csv"};
    // Eight zips of 60 small members give the threads plenty of chances to finish out of order.
    for (int zip = 0; zip < 8; ++zip) {
        std::vector<Entry> entries;
        for (int member = 0; member < 60; ++member) {
            std::string name = "M";
            entries.push_back({name.append(std::to_string(member)).append(".SET"), SetupFile()});
        }
        std::string name = "z";
        name.append(std::to_string(zip)).append(".zip");
        WriteFile(dir / name, container_fixture::Archive(Kind::Zip, entries));
        arguments.push_back(name);
    }
    std::vector<std::string> one = arguments;
    one.insert(one.end(), {"-j", "1"});
    std::vector<std::string> many = arguments;
    many.insert(many.end(), {"-j", "8"});
    std::string expected = Wpcheck(dir.path, one).out;
    // One heading line, then 60 members and the zip's own record for each of the eight, 489 lines.
    // This shows that the output used as the standard is complete.
    EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 8 * 61);
    // Repeated because threads are scheduled differently from run to run, and a wrong order need
    // not show the first time.
    for (int round = 0; round < 3; ++round) EXPECT_EQ(Wpcheck(dir.path, many).out, expected);
}

TEST(WpcheckContainersTest, TheTextFormSaysWhereAMemberLiesAndWhatTheContainerHolds) {
    TempDir dir;
    Bytes document = fixture::Build(fixture::LetterARepairChanges());
    WriteFile(dir / "T50.WP", document);
    Bytes zip = container_fixture::Archive(Kind::Zip, {{"LETTERS/T50.WP", document}});
    WriteFile(dir / "one.zip", zip);
    std::string loose = Wpcheck(dir.path, {"--format", "text", "T50.WP"}).out;
    // The loose report loses its first line, which is its path, and gets the member's path and the
    // "in zip" line instead; the rest must be the same character for character. The zip's own
    // report follows.
    std::string expected = "one.zip#LETTERS/T50.WP\n  in zip\n" + loose.substr(loose.find('\n') + 1) + "one.zip\n" +
                           "  zip holding 1 member\n  " + std::to_string(zip.size()) + " bytes, not a WPC file\n";
    EXPECT_EQ(Wpcheck(dir.path, {"-z", "--format", "text", "one.zip"}).out, expected);
}

// DROID's rows: every member's PARENT_ID is its container's ID, whose row
// follows its members'; the URI names each container around it.
TEST(WpcheckContainersTest, DroidRowsNameEachMembersContainer) {
    TempDir dir;
    Bytes inner = container_fixture::Archive(Kind::Zip, {{"LETTERS/A.SET", SetupFile()}});
    WriteFile(dir / "outer.tar", container_fixture::Archive(Kind::Tar, {{"in.zip", inner}, {"B.SET", SetupFile()}}));
    // A name that holds the bytes the IDs stand in with keeps them.
    const std::string odd = "a\x01\x02" "b.SET";
    WriteFile(dir / odd, SetupFile());
    // And a container after them: its IDs are its own.
    WriteFile(dir / "after.zip", container_fixture::Archive(Kind::Zip, {{"C.SET", SetupFile()}}));
    RunResult run = Wpcheck(dir.path, {"-z", "--format", "droid", "outer.tar", odd, "after.zip"});
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        for (std::size_t at = 0; at < line.size(); at = line.find(",\"", at) + 1) {
            std::size_t end = line.find('"', at + 1);
            fields.push_back(line.substr(at + 1, end - at - 1));
            if (line.find(",\"", at) == std::string::npos) break;
        }
        rows.push_back(fields);
    }
    ASSERT_EQ(rows.size(), 8u) << run.out;
    std::string uri = "file:" + std::filesystem::absolute(dir / "outer.tar").string();
    // ID, PARENT_ID, URI, NAME, TYPE
    auto pick = [](const std::vector<std::string>& row) {
        return std::vector<std::string>{row[0], row[1], row[2], row[4], row[8]};
    };
    EXPECT_EQ(pick(rows[1]), (std::vector<std::string>{"3", "2", "zip:tar:" + uri + "!/in.zip!/LETTERS/A.SET", "A.SET", "File"}));
    EXPECT_EQ(pick(rows[2]), (std::vector<std::string>{"2", "1", "tar:" + uri + "!/in.zip", "in.zip", "Container"}));
    EXPECT_EQ(pick(rows[3]), (std::vector<std::string>{"4", "1", "tar:" + uri + "!/B.SET", "B.SET", "File"}));
    EXPECT_EQ(pick(rows[4]), (std::vector<std::string>{"1", "", uri, "outer.tar", "Container"}));
    // The containers by PRONOM's identifiers for them: METHOD, PUID, MIME_TYPE, FORMAT_NAME.
    auto format = [](const std::vector<std::string>& row) {
        return std::vector<std::string>{row[5], row[13], row[14], row[15]};
    };
    EXPECT_EQ(format(rows[4]), (std::vector<std::string>{"Signature", "x-fmt/265", "application/x-tar", "Tape Archive Format"}));
    EXPECT_EQ(format(rows[2]), (std::vector<std::string>{"Signature", "x-fmt/263", "application/zip", "ZIP Format"}));
    EXPECT_EQ(rows[5][0], "5");
    EXPECT_EQ(rows[5][1], "");
    EXPECT_EQ(rows[5][4], odd);
    EXPECT_TRUE(rows[5][3].ends_with("/" + odd)) << rows[5][3];
    EXPECT_EQ(pick(rows[6]), (std::vector<std::string>{"7", "6", "zip:" + uri.substr(0, uri.size() - 9) + "after.zip!/C.SET",
                                                       "C.SET", "File"}));
    EXPECT_EQ(std::vector<std::string>(rows[7].begin(), rows[7].begin() + 2), (std::vector<std::string>{"6", ""}));
}

}  // namespace
