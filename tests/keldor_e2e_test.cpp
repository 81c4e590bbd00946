// KELDOR end to end: the rebuilt prefix byte for byte, the messages of its
// failures, and what each run leaves on disk.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/fixture.h"
#include "tests/run_program.h"

namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::Packet;
using fixture::Pattern;
using fixture::PrefixFile;
using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kBanner = testing_support::Banner("KELDOR -- Version 2");
const std::string kDone = kBanner + Lines({"DONE"});
const Bytes kStandardFlags = {0x08, 0x00, 0x7C, 0x00, 0x7B, 0x00, 0x00, 0x00};

RunResult Keldor(const TempDir& dir, const std::vector<std::string>& arguments) {
    return testing_support::Run(KELDOR_PATH, arguments, dir.path);
}

// ---- The worked example ----

const Bytes kSummary = Pattern(100, 1);
const Bytes kImage = Pattern(300, 50);
const Bytes kHashTable = Pattern(400, 7);
const Bytes kText = fixture::TextBytes("The document text.");

// One block: summary (100 bytes), flags (8), a graphic image whose entry says
// 2 bytes at offset 600, and the hash table (400); the text begins at 900.
Bytes WorkedExample() {
    PrefixFile file;
    file.documentOffset = 900;
    file.blocks = {{.packets = {{.type = 1, .data = kSummary},
                                {.type = 6, .data = Pattern(8, 200)},
                                {.type = 8, .length = 2, .offset = 600},
                                {.type = 9, .data = kHashTable}}}};
    file.text = fixture::Concat(Pattern(26, 0xE0), fixture::Concat(kImage, kText));
    Bytes bytes = fixture::Build(file);
    EXPECT_EQ(bytes.size(), 900 + kText.size());
    return bytes;
}

TEST(KeldorWorkedExampleTest, WithoutOptions) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", WorkedExample());
    RunResult run = Keldor(dir, {"IN.DOC", "OUT.DOC"});
    EXPECT_EQ(run.err, kDone);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitCode, 0);

    PrefixFile expected;
    expected.blocks = {{.packets = {{.type = 1, .data = kSummary},
                                    {.type = 6, .data = kStandardFlags},
                                    {.type = 8, .data = kImage, .length = 2},
                                    {.type = 0}}}};
    expected.text = kText;
    ASSERT_EQ(fixture::PrefixEnd(expected), 474);
    Bytes out = ReadFile(dir / "OUT.DOC");
    EXPECT_EQ(out, fixture::Build(expected));
    // The positions the example names.
    IndexBlock block = DecodeIndexBlock(out.data() + 16);
    EXPECT_EQ(DecodeHeader(out.data()).documentOffset, 474);
    EXPECT_EQ(block.header.nextBlockOffset, 0);
    EXPECT_EQ(block.entries[0].packetOffset, 66);
    EXPECT_EQ(block.entries[1].packetOffset, 166);
    EXPECT_EQ(block.entries[2].packetOffset, 174);
    EXPECT_EQ(block.entries[3].packetOffset, 474);
}

TEST(KeldorWorkedExampleTest, WithHashTableKept) {
    TempDir dir;
    WriteFile(dir / "IN.DOC", WorkedExample());
    RunResult run = Keldor(dir, {"IN.DOC", "OUT.DOC", "H"});
    EXPECT_EQ(run.err, kDone);
    EXPECT_EQ(run.exitCode, 0);

    PrefixFile expected;
    expected.blocks = {{.packets = {{.type = 1, .data = kSummary},
                                    {.type = 6, .data = kStandardFlags},
                                    {.type = 8, .data = kImage, .length = 2},
                                    {.type = 9, .data = kHashTable}}}};
    expected.text = kText;
    ASSERT_EQ(fixture::PrefixEnd(expected), 874);
    Bytes out = ReadFile(dir / "OUT.DOC");
    EXPECT_EQ(out, fixture::Build(expected));
    EXPECT_EQ(DecodeIndexBlock(out.data() + 16).entries[3].packetOffset, 474);
}

}  // namespace
