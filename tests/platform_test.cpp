// The layer's own promises about the files it opens and creates.
#include <gtest/gtest.h>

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

    // Once it is closed, it is a file like any other.
    ASSERT_TRUE(platform::CreateNewFile(dir / "in.doc", output));
    platform::CloseFile(output);
    EXPECT_EQ(ReadFile(dir / "IN.DOC"), fixture::Bytes{});
}

}  // namespace
