// wpcheck -z --carve: documents whose directory is gone, found in the
// sectors no file holds of a floppy formatted again, and in every sector
// of a raw dump, each back byte for byte where its end can be told.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "tests/container_fixtures.h"
#include "tests/wpcheck_support.h"

namespace {

using namespace wpcheck_support;

constexpr std::size_t kSector = 512;

// A letter of one block, its text the words given, as many times as asked.
Bytes Letter(const std::string& words, int times) {
    PrefixFile letter{.minorVersion = 1};
    letter.blocks = {{.packets = {{.type = 1, .data = fixture::TextBytes("Summary")}, {.type = 8, .data = {0, 0}}}}};
    std::string text;
    for (int i = 0; i < times; ++i) text += words;
    letter.text = fixture::TextBytes(text);
    return fixture::Build(letter);
}

// Bytes laid at sector starts: each piece at the sector given, the rest
// of the dump as filled.
struct Piece {
    std::size_t sector;
    Bytes bytes;
};

Bytes Dump(std::size_t sectors, std::uint8_t fill, const std::vector<Piece>& pieces) {
    Bytes dump(sectors * kSector, fill);
    for (const Piece& piece : pieces) std::copy(piece.bytes.begin(), piece.bytes.end(), dump.begin() + piece.sector * kSector);
    return dump;
}

// The records of the carved documents, by their paths.
std::map<std::string, json> Carved(const std::string& out) {
    std::map<std::string, json> carved;
    for (const json& record : JsonLines(out)) {
        if (record.value("carved", false)) carved[record["path"]] = record;
    }
    return carved;
}

// A raw dump, no container: documents one after another with no gap but
// their slack, one whose text quotes a WPC header away from a sector
// start, one ended by a sector of zeros, one whose last sector is full to
// the sector where a picture begins, and one that reads unsound.
TEST(WpcheckCarveTest, ARawDumpGivesBackEachDocumentAtItsSector) {
    TempDir dir;
    Bytes first = Letter("The first letter, whose last sector has slack. ", 20);
    Bytes quoting = fixture::Concat(Letter("The second quotes a header: ", 3), fixture::Concat(Letter("inner", 1), fixture::TextBytes(" and goes on.")));
    Bytes third = Letter("A third, ended by zeros. ", 8);
    // As long as whole sectors, so that no slack follows it.
    Bytes full = Letter("x", 1);
    full.resize(3 * kSector, 'x');
    Bytes unsound = Letter("Unsound: its offset lies past its end. ", 2);
    fixture::PutI32(unsound, fixture::kDocumentOffsetAt, 100000);
    // The dump's first sector is none of them: zeros.
    std::size_t firstAt = 1;
    std::size_t second = firstAt + (first.size() + kSector - 1) / kSector;
    std::size_t thirdAt = second + (quoting.size() + kSector - 1) / kSector;
    Bytes dump = Dump(64, 0, {{firstAt, first}, {second, quoting}, {thirdAt, third}, {40, full},
                              {43, fixture::TextBytes("\xFF\xD8\xFF\xE0 a picture")}, {50, unsound}});
    WriteFile(dir / "dump.bin", dump);
    RunResult run = Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "dump.bin"});
    std::map<std::string, json> carved = Carved(run.out);
    std::set<std::string> paths;
    for (const auto& [path, record] : carved) paths.insert(path);
    auto at = [](std::size_t sector) {
        std::ostringstream hex;
        hex << std::uppercase << std::hex << sector * kSector;
        return "dump.bin#carved/at-" + hex.str() + ".wp";
    };
    EXPECT_EQ(paths, (std::set<std::string>{at(firstAt), at(second), at(thirdAt), at(40)})) << run.out;
    struct Expect {
        std::size_t sector;
        const Bytes& bytes;
        const char* end;
        bool mayBeCut;
    };
    for (const Expect& e : {Expect{firstAt, first, "next-prefix", false}, Expect{second, quoting, "next-prefix", false},
                            Expect{thirdAt, third, "zero-sector", false}, Expect{40, full, "other-format", true}}) {
        SCOPED_TRACE(e.sector);
        const json& record = carved[at(e.sector)];
        EXPECT_EQ(record["size"], e.bytes.size());
        EXPECT_EQ(record["carvedAt"], e.sector * kSector);
        EXPECT_EQ(record["carvedEnd"], e.end);
        EXPECT_EQ(record["damage"], false);
        bool flagged = false;
        for (const json& finding : record["findings"]) flagged = flagged || finding["code"] == "carved-may-be-cut";
        EXPECT_EQ(flagged, e.mayBeCut);
        // Byte for byte: its hash is the document's.
        WriteFile(dir / "expected.wp", e.bytes);
        std::string path = record["path"];
        RunResult one = Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "--hash", "sha256", path});
        RunResult expected = Wpcheck(dir.path, {"--format", "jsonl", "--hash", "sha256", "expected.wp"});
        EXPECT_EQ(json::parse(one.out)["hashes"], json::parse(expected.out)["hashes"]) << one.out;
    }
    // The dump itself is a raw container of the four.
    json last = JsonLines(run.out).back();
    EXPECT_EQ(last["path"], "dump.bin");
    EXPECT_EQ(last["container"]["format"], "raw");
    EXPECT_EQ(last["container"]["members"], 4);
    // Without --carve, a file of no known container is one record.
    EXPECT_EQ(JsonLines(Wpcheck(dir.path, {"-z", "--format", "jsonl", "dump.bin"}).out).size(), 1u);
}

// A dump longer than the pieces it is scanned in on several threads: a
// document that runs across from one piece into the next, and one that
// begins a piece, come back as from a scan in one piece. The dump is
// sparse: its zeros take no room.
TEST(WpcheckCarveTest, ADocumentAcrossTwoPiecesOfTheScanComesBackWhole) {
    TempDir dir;
    constexpr std::uint64_t kPiece = std::uint64_t{64} << 20;
    Bytes across = Letter("It runs on across the piece's end. ", 200);
    Bytes begins = Letter("It begins a piece. ", 20);
    {
        std::ofstream dump(dir / "sparse.bin", std::ios::binary);
        dump.seekp(static_cast<std::streamoff>(kPiece - 4 * kSector));
        dump.write(reinterpret_cast<const char*>(across.data()), static_cast<std::streamsize>(across.size()));
        dump.seekp(static_cast<std::streamoff>(2 * kPiece));
        dump.write(reinterpret_cast<const char*>(begins.data()), static_cast<std::streamsize>(begins.size()));
        dump.seekp(static_cast<std::streamoff>(3 * kPiece + kSector - 1));
        dump.put(0);
    }
    RunResult run = Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "sparse.bin"});
    std::vector<json> records = JsonLines(run.out);
    ASSERT_EQ(records.size(), 3u) << run.out;
    EXPECT_EQ(records[0]["carvedAt"], kPiece - 4 * kSector);
    EXPECT_EQ(records[0]["size"], across.size());
    EXPECT_EQ(records[0]["carvedEnd"], "zero-sector");
    EXPECT_EQ(records[1]["carvedAt"], 2 * kPiece);
    EXPECT_EQ(records[1]["size"], begins.size());
    EXPECT_EQ(records[2]["container"]["members"], 2);
}

// A document whose later clusters a new file holds now: it comes back cut
// at the first of them, flagged, for no slack lies behind its last sector.
// The floppy is laid out by hand: the new file at clusters 50 to 52, the
// old document's bytes in the free clusters from 45 (its first five) on.
TEST(WpcheckCarveTest, ADocumentAFileWasWrittenOverComesBackCutAndFlagged) {
    TempDir dir;
    container_fixture::FatLayout layout;
    layout.root = {{.name = "NEW.BIN", .cluster = 50, .size = 3 * kSector}};
    for (std::uint16_t cluster = 50; cluster <= 52; ++cluster) {
        layout.data[cluster] = Pattern(kSector, static_cast<std::uint8_t>(cluster));
        if (cluster < 52) layout.next[cluster] = static_cast<std::uint16_t>(cluster + 1);
    }
    Bytes image = container_fixture::FatFloppy(layout);
    Bytes old = Letter("An old letter whose tail was written over. ", 100);
    ASSERT_GT(old.size(), 8 * kSector);
    auto clusterAt = [](std::size_t cluster) { return (33 + cluster - 2) * kSector; };
    std::copy(old.begin(), old.begin() + 5 * kSector, image.begin() + static_cast<std::ptrdiff_t>(clusterAt(45)));
    WriteFile(dir / "floppy.img", image);
    std::map<std::string, json> carved = Carved(Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "floppy.img"}).out);
    ASSERT_EQ(carved.size(), 1u);
    const json& record = carved.begin()->second;
    EXPECT_EQ(record["carvedAt"], clusterAt(45));
    EXPECT_EQ(record["carvedEnd"], "allocated-cluster");
    EXPECT_EQ(record["size"], 5 * kSector);
    ASSERT_EQ(record["findings"].size(), 1u) << record["findings"];
    EXPECT_EQ(record["findings"][0]["code"], "carved-may-be-cut");
}

// A floppy formatted again, its data left, with a new file written over
// the first of its old documents: the others come back from the clusters
// no file holds, byte for byte, and nothing of the new file's or of the
// deleted one's.
TEST(WpcheckCarveTest, AFloppyFormattedAgainGivesBackItsOldDocuments) {
    TempDir dir;
    std::string error;
    Bytes one = Letter("The first old letter. ", 30);
    Bytes two = Letter("The second old letter. ", 50);
    Bytes three = Letter("The third old letter. ", 10);
    Bytes old = container_fixture::Floppy(dir.path, {{"ONE.WP", one}, {"TWO.WP", two}, {"THREE.WP", three}}, {}, error);
    ASSERT_FALSE(old.empty()) << error;
    Bytes again = container_fixture::FormattedAgain(dir.path, old, {{"NEW.WP", Letter("New over the first. ", 35)}}, error);
    ASSERT_FALSE(again.empty()) << error;
    WriteFile(dir / "floppy.img", again);
    RunResult run = Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "--hash", "sha256", "floppy.img"});
    EXPECT_EQ(run.exitCode, 0) << run.out;
    std::map<std::string, json> carved = Carved(run.out);
    ASSERT_EQ(carved.size(), 2u) << run.out;
    auto digest = [&](const Bytes& bytes) {
        WriteFile(dir / "expected.wp", bytes);
        return json::parse(Wpcheck(dir.path, {"--format", "jsonl", "--hash", "sha256", "expected.wp"}).out)["hashes"];
    };
    std::vector<json> hashes;
    for (const auto& [path, record] : carved) hashes.push_back(record["hashes"]);
    EXPECT_EQ(hashes[0], digest(two));
    EXPECT_EQ(hashes[1], digest(three));
    EXPECT_EQ(carved.begin()->second["containers"], json::array({"fat12"}));
    // A raw dump of the same, its boot sector lost: every sector is
    // carved, the new file's too.
    Bytes raw = again;
    std::fill(raw.begin(), raw.begin() + kSector, 0);
    WriteFile(dir / "raw.img", raw);
    std::map<std::string, json> fromRaw = Carved(Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "--hash", "sha256", "raw.img"}).out);
    ASSERT_EQ(fromRaw.size(), 3u);
    std::vector<json> rawHashes;
    for (const auto& [path, record] : fromRaw) rawHashes.push_back(record["hashes"]);
    EXPECT_EQ(rawHashes[0], digest(Letter("New over the first. ", 35)));
    EXPECT_EQ(rawHashes[1], digest(two));
    EXPECT_EQ(rawHashes[2], digest(three));
    // A deleted file's clusters are its entry's: it is no document to carve again.
    Bytes deleted = container_fixture::Floppy(dir.path, {{"KEPT.WP", one}, {"GONE.WP", two}}, {"GONE.WP"}, error);
    ASSERT_FALSE(deleted.empty()) << error;
    WriteFile(dir / "deleted.img", deleted);
    std::vector<json> records = JsonLines(Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "deleted.img"}).out);
    ASSERT_EQ(records.size(), 3u) << "the kept file, the deleted one, and the image";
    EXPECT_EQ(records[1]["deleted"], true);
}

}  // namespace
