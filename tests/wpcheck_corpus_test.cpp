// wpcheck's reading of the fuzz corpora set beside what TAMBRIL reports
// and what KELDOR writes for the same files.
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
#include "shared/text.h"
#include "wpcheck/forecast.h"

namespace {

using namespace wpcheck_support;

// Every file of the committed corpora, as the programs would meet it.
std::vector<std::pair<std::string, Bytes>> CorpusFiles() {
    std::vector<std::pair<std::string, Bytes>> files;
    // A directory iterator gives its entries in no fixed order, so the paths of each folder are
    // sorted to keep the order of files, and of failures, the same from run to run.
    for (const char* folder : {"tambril", "keldor"}) {
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(WP_CORPUS) + "/" + folder)) paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            Bytes bytes = ReadFile(path.string());
            // A file of the keldor corpus is an input for the fuzz harness; the part that
            // SplitKeldorInput marks as the file is kept, since that is what gets written to
            // IN.DOC.
            if (std::string(folder) == "keldor") {
                fuzzing::KeldorInput input = fuzzing::SplitKeldorInput(bytes.data(), bytes.size());
                bytes.assign(input.file, input.file + input.fileSize);
            }
            // The folder goes into the name so that a failure's trace tells apart files of the
            // same name in the two corpora.
            files.emplace_back(std::string(folder) + "/" + path.filename().string(), bytes);
        }
    }
    for (auto& fixture : Fixtures()) files.push_back(fixture);
    return files;
}

// One path must give one record: json::parse throws on empty output or on a second object. The
// exit status is left alone, as findings in a file change it too.
json Check(const TempDir& dir, const std::string& name) {
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", name});
    return json::parse(run.out);
}

// Takes a signed or an unsigned number to the same 32 bits, so that offsets compare as hex: -1 and
// 4294967295 both become FFFFFFFF.
std::uint32_t Field(const json& value) { return static_cast<std::uint32_t>(value.get<std::int64_t>()); }

// The blocks and entries of TAMBRIL's report, a line each.
std::vector<std::string> TambrilChain(const std::string& report) {
    static const std::regex block(R"(  Index Block (\d+) beginning at ([0-9A-F]+) hex)");
    static const std::regex entry(R"(   Index No. (\d) at ([0-9A-F]+) hex)");
    static const std::regex type(R"(    points to data packet type (.*))");
    // TAMBRIL gives the length signed in decimal, wpcheck unsigned: its hex
    // form is the unsigned one.
    static const std::regex length(R"(    of length ([0-9A-F]+) hex \(-?\d+ decimal\))");
    // The spelling has to stay as the report prints it: regex_match takes whole lines, and an
    // offset line that did not match would be dropped without a word.
    static const std::regex offset(R"(    beginining at offset ([0-9A-F]+) hex)");
    std::vector<std::string> chain;
    std::istringstream lines(report);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        // getline cuts at the line feed alone; a carriage return left behind would keep the
        // patterns from matching the whole line.
        if (line.ends_with('\r')) line.pop_back();
        if (std::regex_match(line, m, block)) {
            chain.push_back("block " + m[1].str() + " at " + m[2].str());
        } else if (std::regex_match(line, m, entry)) {
            chain.push_back("entry " + m[1].str() + " at " + m[2].str());
        } else if (std::regex_match(line, m, type)) {
            // Type, length and offset lines add to the entry begun last, so they must follow an
            // entry line, and in this order, to give the text WpcheckChain builds. A length of 14
            // hex and an offset of 42 hex end the entry with ", 20 bytes at 42".
            chain.back() += ": " + m[1].str();
        } else if (std::regex_match(line, m, length)) {
            chain.back() += ", " + std::to_string(std::stoul(m[1].str(), nullptr, 16)) + " bytes";
        } else if (std::regex_match(line, m, offset)) {
            chain.back() += " at " + m[1].str();
        }
    }
    return chain;
}

// Builds from the JSON the same lines TambrilChain takes from the printed report, so a change to
// the wording or order of one must be made in the other.
std::vector<std::string> WpcheckChain(const json& report) {
    std::vector<std::string> chain;
    for (const json& block : report["blocks"]) {
        chain.push_back("block " + block["number"].dump() + " at " + HexText(Field(block["offset"])));
        for (const json& packet : report["packets"]) {
            // The packets are one flat list beside the blocks, so it is gone through again for
            // each block; a block without packets leaves its own line alone.
            if (packet["block"] != block["number"]) continue;
            chain.push_back("entry " + packet["index"].dump() + " at " + HexText(Field(packet["entryAt"])) + ": " +
                            packet["description"].get<std::string>() + ", " + packet["length"].dump() + " bytes at " +
                            HexText(Field(packet["offset"])));
        }
    }
    return chain;
}

TEST(WpcheckTest, ListsTheBlocksAndPacketsThatTambrilReportsForEveryCorpusFile) {
    TempDir dir;
    int walked = 0;
    for (const auto& [name, bytes] : CorpusFiles()) {
        SCOPED_TRACE(name);
        WriteFile(dir / "IN.DOC", bytes);
        json report = Check(dir, "IN.DOC");
        // A prefix behind a key, or of WordPerfect 6's shape, TAMBRIL walks
        // as a 5.x one; wpcheck walks none.
        if (report["encrypted"] == true || (report["version"].is_object() && report["version"]["major"].get<int>() >= 2)) {
            EXPECT_TRUE(report["blocks"].empty());
            continue;
        }
        RunResult tambril = testing_support::Run(TAMBRIL_PATH, {"IN.DOC"}, dir.path);
        EXPECT_EQ(WpcheckChain(report), TambrilChain(tambril.out)) << tambril.out;
        // Two empty chains are equal, so files without blocks prove little; the count makes sure
        // that more than 20 had a chain to compare.
        walked += report["blocks"].empty() ? 0 : 1;
    }
    EXPECT_GT(walked, 20);
}

// What wpcheck says a repair would do is what KELDOR does: the bytes it
// writes, whether it stops, and the size of the new prefix.
TEST(WpcheckTest, PredictsWhatKeldorWritesForEveryCorpusFile) {
    TempDir dir;
    int changed = 0;
    for (const auto& [name, bytes] : CorpusFiles()) {
        SCOPED_TRACE(name);
        WriteFile(dir / "IN.DOC", bytes);
        json report = Check(dir, "IN.DOC");
        if (report["repair"].is_null()) continue;  // KELDOR takes no such file
        // The name is used again for each file: an output left from the one before would pass for
        // this run's, above all where KELDOR stops and should leave none.
        std::filesystem::remove(dir / "OUT.DOC");
        RunResult keldor = testing_support::Run(KELDOR_PATH, {"IN.DOC", "OUT.DOC"}, dir.path);
        const json& repair = report["repair"];
        Bytes predicted = wpcheck::PredictedRepair(bytes.size(), [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
            // The reader gives what is left, down to nothing at the end: of 100 bytes, 16 asked
            // for at 90 give 10, and at 100 give 0. The offset is compared first because the
            // unsigned subtraction would wrap behind the end.
            std::size_t n = offset >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - offset);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
            return n;
        });
        // A stop is told by either message on standard error, not by the exit status.
        bool stopped = keldor.err.find("Runtime error 100") != std::string::npos ||
                       keldor.err.find("Problem with input file") != std::string::npos;
        EXPECT_EQ(repair["fails"].get<bool>(), stopped) << keldor.err;
        if (stopped) {
            // A run that stops leaves no file, and none is foretold.
            EXPECT_FALSE(std::filesystem::exists(dir / "OUT.DOC"));
            EXPECT_EQ(predicted, Bytes{});
            continue;
        }
        EXPECT_EQ(ReadFile(dir / "OUT.DOC"), predicted);
        EXPECT_TRUE(keldor.err.ends_with("DONE\r\n")) << keldor.err;
        Bytes written = ReadFile(dir / "OUT.DOC");
        // A repair counts as a change when the output differs from the input in any byte or in
        // length.
        EXPECT_EQ(repair["changes"].get<bool>(), written != bytes);
        // An assertion that ends the test, since the next line reads the document offset out of
        // the header.
        ASSERT_GE(written.size(), fixture::kHeaderBytes);
        EXPECT_EQ(repair["prefixAfter"], fixture::I32At(written, fixture::kDocumentOffsetAt));
        changed += repair["changes"].get<bool>() ? 1 : 0;
    }
    EXPECT_GT(changed, 10);
}

// With option letters too: the bytes foretold for each set are the ones
// KELDOR writes with it.
TEST(WpcheckTest, PredictsWhatKeldorWritesWithEachSetOfLetters) {
    TempDir dir;
    int differ = 0;
    for (const auto& [name, bytes] : CorpusFiles()) {
        // The size is tested before the type byte is read. Files of other types are left out here.
        if (bytes.size() < fixture::kHeaderBytes || bytes[fixture::kFileTypeAt] != fixture::kDocument) continue;
        SCOPED_TRACE(name);
        WriteFile(dir / "IN.DOC", bytes);
        auto read = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
            std::size_t n = offset >= bytes.size() ? 0 : std::min<std::size_t>(count, bytes.size() - offset);
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, into);
            return n;
        };
        // What is foretold without letters, kept to see below whether a set of letters makes a
        // difference.
        Bytes plain = wpcheck::PredictedRepair(bytes.size(), read);
        for (const char* letters : {"D", "f", "H", "FH"}) {
            SCOPED_TRACE(letters);
            std::filesystem::remove(dir / "OUT.DOC");
            testing_support::Run(KELDOR_PATH, {"IN.DOC", "OUT.DOC", letters}, dir.path);
            // A missing output is taken as no bytes, which is also what PredictedRepair gives for
            // a run that stops, so one comparison covers both outcomes.
            Bytes written = std::filesystem::exists(dir / "OUT.DOC") ? ReadFile(dir / "OUT.DOC") : Bytes{};
            Bytes predicted = wpcheck::PredictedRepair(bytes.size(), read, ReadRepairLetters(letters));
            EXPECT_EQ(written, predicted);
            differ += predicted != plain ? 1 : 0;
        }
    }
    // Counted for each file and set, so one file can add up to four. Without this the test could
    // pass on a corpus where the letters change nothing.
    EXPECT_GT(differ, 10);
}


}  // namespace
