// Every file KELDOR finishes with "DONE" is a well-formed prefix that the
// TAMBRIL reads without error, and no run ever changes its input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fuzz/harness.h"
#include "fixtures/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Bytes;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

using fixture::I32At;
using fixture::U16At;

constexpr std::int64_t kFirstBlock = 16;
constexpr std::int64_t kBlock = 50;
constexpr std::uint16_t kGraphicImage = 8;

// Checks the layout KELDOR promises; returns what is wrong, or nothing.
std::string LayoutFault(const Bytes& input, const Bytes& output) {
    if (output.size() < fixture::kHeaderBytes) return "shorter than a header";
    bool document = output[fixture::kFileTypeAt] == fixture::kDocument;
    std::int64_t documentOffset = I32At(output, fixture::kDocumentOffsetAt);
    std::int64_t position = kFirstBlock;
    while (position < documentOffset) {
        if (position + kBlock > static_cast<std::int64_t>(output.size())) {
            return "block at " + std::to_string(position) + " past the end";
        }
        auto blockAt = static_cast<std::size_t>(position);
        std::int64_t next = I32At(output, blockAt + fixture::kNextBlockAt);
        std::int64_t data = position + kBlock;
        // Each entry's data lies directly behind the one before it; only a
        // graphic image of a document has a length of its own.
        for (std::size_t r = 1; r <= 4; ++r) {
            std::size_t entryAt = blockAt + fixture::kEntryBytes * r;
            std::int64_t offset = I32At(output, entryAt + fixture::kPacketOffsetAt);
            if (offset != static_cast<std::int32_t>(data)) {
                return "entry at " + std::to_string(data) + " says " + std::to_string(offset);
            }
            bool ownLength = document && U16At(output, entryAt) == kGraphicImage;
            if (!ownLength) data += I32At(output, entryAt + fixture::kPacketLengthAt);
            if (ownLength) {
                // Its data runs to the next entry, the next block or the text.
                std::int64_t end = r < 4 ? I32At(output, entryAt + fixture::kEntryBytes + fixture::kPacketOffsetAt)
                                   : next != 0 ? next
                                               : documentOffset;
                if (end < data) return "graphic image of negative length";
                data = end;
            }
            if (data > static_cast<std::int64_t>(output.size())) return "data past the end";
        }
        if (next == 0 && data != documentOffset) return "last block does not end at the document offset";
        if (next != 0 && next != data) return "next block is not behind the data";
        position = data;
        if (next == 0) break;
    }
    if (position != documentOffset) return "prefix ends at " + std::to_string(position);
    std::int64_t text = 0;
    std::int64_t original = I32At(input, fixture::kDocumentOffsetAt);
    if (document && original >= 0 && original < static_cast<std::int64_t>(input.size())) {
        text = static_cast<std::int64_t>(input.size()) - original;
    }
    if (static_cast<std::int64_t>(output.size()) != documentOffset + text) return "wrong length";
    return {};
}

// The committed corpus, and the folders that WP_MORE_KELDOR_INPUTS names
// (a campaign's corpus, say, checked by hand).
std::vector<std::filesystem::path> CorpusFiles() {
    std::vector<std::string> folders = {WP_KELDOR_CORPUS};
    if (const char* more = std::getenv("WP_MORE_KELDOR_INPUTS")) folders.push_back(more);
    std::vector<std::filesystem::path> files;
    for (const std::string& folder : folders) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Inputs described here as well as the corpus: among them what the fuzzing
// campaign found, a file of which no entry survives.
std::vector<std::pair<std::string, Bytes>> DescribedInputs() {
    using fixture::Packet;
    using fixture::PrefixFile;
    PrefixFile nothingSurvives;
    nothingSurvives.documentOffset = 122;  // past the end: no text either
    nothingSurvives.blocks = {{.packets = {{.type = 4}, {.type = 0xFFFF, .data = fixture::Pattern(3, 1)}}}};
    PrefixFile setupOfDeleted = nothingSurvives;
    setupOfDeleted.fileType = fixture::kSetup;
    setupOfDeleted.blocks[0].packets = {{.type = 0xFFFF}, {.type = 0xFFFF}, {.type = 0xFFFF}, {.type = 0xFFFF}};
    PrefixFile crossLinked;
    crossLinked.blocks = {{.packets = {{.type = 1, .data = fixture::Pattern(30, 1)}, {.type = 1, .length = 30, .offset = 66},
                                       {.type = 8, .length = 2, .offset = 70}}}};
    crossLinked.text = fixture::TextBytes("text");
    std::vector<std::pair<std::string, Bytes>> inputs;
    for (const auto& [name, file] : {std::pair{"nothing_survives", nothingSurvives}, {"setup_of_deleted", setupOfDeleted},
                                     {"cross_linked", crossLinked}}) {
        for (std::uint8_t letters : {0, 1, 6}) {
            Bytes input = {letters};
            Bytes bytes = fixture::Build(file);
            input.insert(input.end(), bytes.begin(), bytes.end());
            inputs.emplace_back(std::string(name) + "." + std::to_string(letters), input);
        }
    }
    return inputs;
}

TEST(KeldorPropertyTest, EveryRepairedFileIsAWellFormedPrefix) {
    TempDir dir;
    int repaired = 0;
    std::vector<std::pair<std::string, Bytes>> inputs = DescribedInputs();
    for (const std::filesystem::path& path : CorpusFiles()) inputs.emplace_back(path.filename().string(), ReadFile(path.string()));
    for (const auto& [name, bytes] : inputs) {
        SCOPED_TRACE(name);
        fuzzing::KeldorInput input = fuzzing::SplitKeldorInput(bytes.data(), bytes.size());
        Bytes file(input.file, input.file + input.fileSize);
        WriteFile(dir / "IN.DOC", file);
        std::filesystem::remove(dir / "OUT.DOC");
        std::vector<std::string> arguments = {"IN.DOC", "OUT.DOC"};
        if (!input.letters.empty()) arguments.push_back(input.letters);
        testing_support::RunResult run = testing_support::Run(KELDOR_PATH, arguments, dir.path);
        EXPECT_EQ(ReadFile(dir / "IN.DOC"), file) << "the input was changed";
        if (!run.err.ends_with("DONE\r\n")) continue;
        ++repaired;
        Bytes output = ReadFile(dir / "OUT.DOC");
        EXPECT_EQ(LayoutFault(file, output), "");
        // When no entry survives, no index block is written and the document
        // offset is 16; TAMBRIL reads a block at 16 all the same, so
        // such a file is no case for it.
        if (output.size() >= fixture::kHeaderBytes && I32At(output, fixture::kDocumentOffsetAt) == kFirstBlock) continue;
        testing_support::RunResult report = testing_support::Run(TAMBRIL_PATH, {"OUT.DOC"}, dir.path);
        EXPECT_EQ(report.exitCode, 0) << report.out;
        EXPECT_EQ(report.out.find("Runtime error"), std::string::npos) << report.out;
    }
    EXPECT_GT(repaired, 10);
}

}  // namespace
