#include "wpcheck/member_spool.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/tree_files.h"
#include "platform/tree_hashes.h"

namespace wpcheck {
namespace {

// A member pulled from a stream keeps this much in memory, the rest in a
// scratch file as far as the run's scratch budget goes: with a few threads
// and four levels of nesting, well within the run's 64 MiB.
constexpr std::size_t kHeldInMemory = 1024 * 1024;
// A member whose size its container does not give (a file compressed
// alone) is pulled to its end to learn it, up to this; past it the member
// is skipped, so that a small bomb fills no disk.
constexpr std::uint64_t kLongestUnsized = 64 * 1024 * 1024;

struct DropHashes {
    void operator()(platform::tree::HashRun* run) const { platform::tree::DropHashRun(run); }
};

struct PulledBytes {
    Pull pull;
    std::uint64_t limit = UINT64_MAX;  // the member has no more than this
    bool sizeKnown = false;            // ... and, its container says, no fewer
    ScratchBudget* budget = nullptr;   // null: no bound
    std::vector<std::uint8_t> head;    // its first kHeldInMemory bytes
    platform::tree::HostFile spool;    // the rest, from kHeldInMemory on, as far as kept
    bool spooling = false;
    std::uint64_t spooled = 0;         // bytes of the budget the spool holds
    std::uint64_t kept = 0;            // bytes [0, kept) can be read again
    std::uint64_t pulled = 0;
    bool ended = false;
    std::string error;
    std::string notKept;               // why bytes from kept on were passed over
    std::string overLimit;             // why a read could not have bytes it needed: notKept
    std::unique_ptr<platform::tree::HashRun, DropHashes> hashes;  // fed every byte pulled, in order
    std::string hashError;
    std::string verifyError;           // why the rest, pulled to check it, did not come whole
    bool keepNoMore = false;           // the rest is pulled to check it, not to be read again
};

void Release(PulledBytes& bytes) {
    if (bytes.spooling) platform::tree::Close(bytes.spool);
    bytes.spooling = false;
    if (bytes.budget != nullptr) bytes.budget->left += bytes.spooled;
    bytes.spooled = 0;
}

// Takes count bytes of the run's scratch budget; false when they are not there.
bool TakeScratch(ScratchBudget* budget, std::uint64_t count) {
    if (budget == nullptr) return true;
    std::uint64_t left = budget->left.load();
    do {
        if (left < count) return false;
    } while (!budget->left.compare_exchange_weak(left, left - count));
    return true;
}

std::string BudgetText(const ScratchBudget* budget) {
    return "scratch budget: reading it needs more than the run's " + std::to_string(budget->total >> 20) +
           " MiB of scratch space (--scratch-limit) keeps";
}

// Keeps a piece pulled from the second MiB on, where the budget allows and
// nothing before it was passed over.
void KeepInSpool(PulledBytes& bytes, const std::uint8_t* piece, std::size_t got) {
    if (bytes.kept != bytes.pulled) return;
    if (bytes.keepNoMore) {
        bytes.notKept = "it was read to its end for its container's checks, and what lay past what was read before was not kept";
        return;
    }
    if (!TakeScratch(bytes.budget, got)) {
        bytes.notKept = BudgetText(bytes.budget);
        return;
    }
    if (!bytes.spooling) {
        std::string error;
        if (!platform::tree::OpenScratch(bytes.spool, error)) {
            if (bytes.budget != nullptr) bytes.budget->left += got;
            bytes.error = error;
            bytes.ended = true;
            return;
        }
        bytes.spooling = true;
    }
    bytes.spooled += got;
    if (!platform::tree::WriteFileAt(bytes.spool, bytes.pulled - kHeldInMemory, piece, got)) {
        // A full scratch disk is the host's limit: what it would not take is
        // passed over like what the budget would not.
        bytes.notKept = "scratch space: the scratch disk would take no more of it";
        return;
    }
    bytes.kept += got;
}

// Pulls the member on until it holds wanted bytes, or ends: each piece
// hashed, and kept where memory and the budget allow.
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
            // A stream that ends before the size its container gives is cut short.
            if (bytes.sizeKnown && bytes.pulled < bytes.limit && bytes.error.empty()) {
                bytes.error = "it ends after " + std::to_string(bytes.pulled) + " of the " + std::to_string(bytes.limit) +
                              " bytes its container gives it";
            }
            break;
        }
        if (bytes.hashes) platform::tree::AddToHashRun(*bytes.hashes, into, got);
        if (inHead) {
            bytes.kept += got;
        } else {
            KeepInSpool(bytes, piece.data(), got);
        }
        bytes.pulled += got;
    }
}

std::size_t ReadPulled(PulledBytes& bytes, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (offset > UINT64_MAX - count) return 0;
    std::uint64_t end = std::min(offset + count, bytes.limit);
    if (end <= offset) return 0;
    // A read far beyond what is kept would pass over more than the budget
    // could ever have held: it is refused at once, not pulled for.
    if (bytes.budget != nullptr && end > bytes.kept && end - bytes.kept > bytes.budget->total + kHeldInMemory) {
        bytes.overLimit = BudgetText(bytes.budget);
        return 0;
    }
    PullTo(bytes, end);
    if (offset >= bytes.pulled) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(end, bytes.pulled) - offset);
    if (offset + count > bytes.kept) {
        if (bytes.overLimit.empty()) bytes.overLimit = bytes.notKept;
        if (offset >= bytes.kept) return 0;
        count = static_cast<std::size_t>(bytes.kept - offset);
    }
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

// The member's digests: the rest of it pulled through the hashes, kept as
// far as the budget allows and passed over beyond, to its end.
bool FinishHashes(PulledBytes& bytes, std::vector<std::string>& digests, std::string& error) {
    if (!bytes.hashes) {
        error = bytes.hashError;
        return false;
    }
    PullTo(bytes, UINT64_MAX);
    // Bytes that all came, though their container's check of them failed
    // (member-damaged), are hashed as they came.
    bool cutShort = bytes.sizeKnown && bytes.pulled < bytes.limit;
    const std::string& why = !bytes.error.empty() ? bytes.error : cutShort ? bytes.verifyError : bytes.error;
    if (!why.empty() || cutShort) {
        error = why.empty() ? "could not be read whole for its hashes" : "could not be read: " + why;
        return false;
    }
    digests = platform::tree::FinishHashRun(*bytes.hashes);
    bytes.hashes.reset();
    return true;
}

// The rest of the member pulled to its end, hashed and kept as a read's
// would be: why it did not come whole, which is no error of the reads its
// analysis made. Empty where it did, or where a read failed already.
std::string Verify(PulledBytes& bytes, bool keep) {
    if (!bytes.verifyError.empty() || !bytes.error.empty()) return bytes.verifyError;
    bytes.keepNoMore = !keep;
    PullTo(bytes, UINT64_MAX);
    // One pull past its size: the container checks a member where its
    // reader meets the member's end.
    if (!bytes.ended) {
        std::uint8_t past = 0;
        if (bytes.pull(&past, 1, bytes.error) > 0) {
            bytes.error = "it holds more than the " + std::to_string(bytes.limit) + " bytes its container gives it";
        }
        bytes.ended = true;
    }
    bytes.verifyError = std::move(bytes.error);
    bytes.error.clear();
    return bytes.verifyError;
}

}  // namespace

void TakePulled(Member& member, const Pull& pull, bool sizeKnown, const MemberReading& reading, const TakeMember& take) {
    PulledBytes bytes;
    bytes.pull = pull;
    bytes.budget = reading.scratch;
    bytes.sizeKnown = sizeKnown;
    if (!reading.hashNames.empty()) bytes.hashes.reset(platform::tree::StartHashRun(reading.hashNames, bytes.hashError));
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
    member.limit = &bytes.overLimit;
    member.hash = [&bytes](std::vector<std::string>& digests, std::string& error) { return FinishHashes(bytes, digests, error); };
    member.verify = [&bytes](bool keep) { return Verify(bytes, keep); };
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
