#include "wpcheck/member_spool.h"

#include <algorithm>
#include <vector>

#include "platform/tree_files.h"

namespace wpcheck {
namespace {

// A member pulled from a stream keeps this much in memory, the rest in a
// scratch file: with a few threads and four levels of nesting, well within
// the run's 64 MiB.
constexpr std::size_t kHeldInMemory = 1024 * 1024;
// A member whose size its container does not give (a file compressed
// alone) is pulled to its end to learn it, up to this; past it the member
// is skipped, so that a small bomb fills no disk.
constexpr std::uint64_t kLongestUnsized = 64 * 1024 * 1024;

struct PulledBytes {
    Pull pull;
    std::uint64_t limit = UINT64_MAX;  // the member has no more than this
    std::vector<std::uint8_t> head;    // its first kHeldInMemory bytes
    platform::tree::HostFile spool;    // the rest, from kHeldInMemory on
    bool spooling = false;
    std::uint64_t pulled = 0;
    bool ended = false;
    std::string error;
};

void Release(PulledBytes& bytes) {
    if (bytes.spooling) platform::tree::Close(bytes.spool);
    bytes.spooling = false;
}

// Pulls the member on until it holds wanted bytes, or ends.
void PullTo(PulledBytes& bytes, std::uint64_t wanted) {
    std::vector<std::uint8_t> piece;
    while (!bytes.ended && bytes.pulled < std::min(wanted, bytes.limit)) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, bytes.limit - bytes.pulled));
        std::uint8_t* into = nullptr;
        bool inHead = bytes.pulled < kHeldInMemory;
        if (inHead) {
            count = std::min<std::size_t>(count, kHeldInMemory - static_cast<std::size_t>(bytes.pulled));
            bytes.head.resize(static_cast<std::size_t>(bytes.pulled) + count);
            into = bytes.head.data() + bytes.pulled;
        } else {
            piece.resize(count);
            into = piece.data();
        }
        std::size_t got = bytes.pull(into, count, bytes.error);
        if (inHead) bytes.head.resize(static_cast<std::size_t>(bytes.pulled) + got);
        if (got == 0) {
            bytes.ended = true;
            break;
        }
        if (!inHead) {
            if (!bytes.spooling) {
                std::string error;
                if (!platform::tree::OpenScratch(bytes.spool, error)) {
                    bytes.error = error;
                    bytes.ended = true;
                    break;
                }
                bytes.spooling = true;
            }
            if (!platform::tree::WriteFileAt(bytes.spool, bytes.pulled - kHeldInMemory, piece.data(), got)) {
                bytes.error = "its scratch file would take no more";
                bytes.ended = true;
                break;
            }
        }
        bytes.pulled += got;
    }
}

std::size_t ReadPulled(PulledBytes& bytes, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (offset > UINT64_MAX - count) return 0;
    PullTo(bytes, offset + count);
    if (offset >= bytes.pulled) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.pulled - offset));
    std::size_t done = 0;
    if (offset < kHeldInMemory) {
        done = std::min<std::size_t>(count, kHeldInMemory - static_cast<std::size_t>(offset));
        std::copy_n(bytes.head.data() + offset, done, into);
    }
    if (done < count) {
        done += platform::tree::ReadFileAt(bytes.spool, offset + done - kHeldInMemory, into + done, count - done, bytes.error);
    }
    return done;
}

}  // namespace

void TakePulled(Member& member, const Pull& pull, bool sizeKnown, const TakeMember& take) {
    PulledBytes bytes;
    bytes.pull = pull;
    if (sizeKnown) {
        bytes.limit = member.size;
    } else {
        PullTo(bytes, kLongestUnsized + 1);
        member.size = bytes.pulled;
        if (bytes.pulled > kLongestUnsized) {
            member.skipped = "its size is given nowhere, and it runs past " + std::to_string(kLongestUnsized >> 20) + " MiB";
        }
    }
    member.read = [&bytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return ReadPulled(bytes, offset, into, count);
    };
    member.readError = &bytes.error;
    // A member whose record cannot be made gives its scratch file back too.
    try {
        take(member);
    } catch (...) {
        Release(bytes);
        throw;
    }
    Release(bytes);
}

}  // namespace wpcheck
