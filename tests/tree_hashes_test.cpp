// The one hashing loop over the host's digests: a whole file's digests in
// the order asked, however its reads come, and none where a read comes
// short before the end, though later ones would give the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/tree_hashes.h"

namespace {

// "abc" a million times over: read in pieces of at most most bytes, the
// piece at shortAt (when set) coming one byte short.
struct Source {
    std::uint64_t size = 3000000;
    std::size_t most = SIZE_MAX;
    std::uint64_t shortAt = UINT64_MAX;
};

platform::tree::ReadBytesAt Reader(const Source& source) {
    return [source](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        if (offset >= source.size) return std::size_t{0};
        std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>({count, source.most, source.size - offset}));
        if (offset == source.shortAt && got > 0) --got;
        for (std::size_t i = 0; i < got; ++i) into[i] = static_cast<std::uint8_t>("abc"[(offset + i) % 3]);
        return got;
    };
}

TEST(TreeHashesTest, AWholeFileHasEachDigestInTheOrderAsked) {
    std::vector<std::string> digests;
    std::string error;
    ASSERT_TRUE(platform::tree::HashBytes(3000000, Reader({}), {"sha1", "md5"}, digests, error)) << error;
    EXPECT_EQ(digests, (std::vector<std::string>{"e3f12e341149b0b798f36dbbbe52e4f2b31a3846",
                                                 "4f31b51448012f3b28b9b6b496fa91c9"}));
    ASSERT_TRUE(platform::tree::HashBytes(0, Reader({.size = 0}), {"md5"}, digests, error));
    EXPECT_EQ(digests, std::vector<std::string>{"d41d8cd98f00b204e9800998ecf8427e"});
}

TEST(TreeHashesTest, AReadThatComesShortBeforeTheEndGivesNoDigests) {
    for (std::uint64_t at : {std::uint64_t{0}, std::uint64_t{256 * 1024}, std::uint64_t{2883584}}) {
        SCOPED_TRACE(at);
        std::vector<std::string> digests = {"untouched"};
        std::string error;
        EXPECT_FALSE(platform::tree::HashBytes(3000000, Reader({.shortAt = at}), {"md5"}, digests, error));
        EXPECT_EQ(error, "could not be read whole for its hashes");
        EXPECT_EQ(digests, std::vector<std::string>{"untouched"});
    }
    // So does a file that ends before its size.
    std::vector<std::string> digests;
    std::string error;
    EXPECT_FALSE(platform::tree::HashBytes(3000001, Reader({}), {"md5"}, digests, error));
}

}  // namespace
