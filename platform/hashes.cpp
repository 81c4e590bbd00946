// The one hashing loop, over whatever digests the host computes: the whole
// file read once, a piece at a time, and a short read its failure.
#include <algorithm>
#include <memory>

#include "platform/hash_engine.h"
#include "platform/tree_hashes.h"

namespace platform::tree {
namespace {

// Pieces hashed at a time: a quarter of a MiB on each thread.
constexpr std::size_t kHashPiece = 256 * 1024;

struct DropDigests {
    void operator()(host::Digests* digests) const { host::DropDigests(digests); }
};

}  // namespace

struct HashRun {
    std::unique_ptr<host::Digests, DropDigests> digests;
};

HashRun* StartHashRun(const std::vector<std::string>& names, std::string& error) {
    host::Digests* digests = host::StartDigests(names, error);
    return digests != nullptr ? new HashRun{std::unique_ptr<host::Digests, DropDigests>(digests)} : nullptr;
}

void AddToHashRun(HashRun& run, const std::uint8_t* bytes, std::size_t count) { host::AddToDigests(*run.digests, bytes, count); }

std::vector<std::string> FinishHashRun(HashRun& run) { return host::FinishDigests(*run.digests); }

void DropHashRun(HashRun* run) { delete run; }

bool ComputesHashes() { return host::ComputesDigests(); }

bool IsHashName(std::string_view name) { return host::KnowsDigest(name); }

bool HashBytes(std::uint64_t size, const ReadBytesAt& read, const std::vector<std::string>& names,
               std::vector<std::string>& digests, std::string& error) {
    std::unique_ptr<host::Digests, DropDigests> running(host::StartDigests(names, error));
    if (!running) return false;
    std::vector<std::uint8_t> piece(static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, size)));
    for (std::uint64_t at = 0; at < size;) {
        std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(kHashPiece, size - at));
        // Fewer bytes than asked come only at the end or on a failure, and
        // the end is known: either way the hashes are of no whole file.
        std::size_t got = read(at, piece.data(), wanted);
        if (got < wanted) {
            error = "could not be read whole for its hashes";
            return false;
        }
        host::AddToDigests(*running, piece.data(), got);
        at += got;
    }
    digests = host::FinishDigests(*running);
    return true;
}

bool HashFile(const HostFile& file, const std::vector<std::string>& names, std::vector<std::string>& digests,
              std::string& error) {
    std::string readError;
    bool whole = HashBytes(file.size, [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return ReadFileAt(file, offset, into, count, readError);
    }, names, digests, error);
    if (!readError.empty()) error = "could not be read: " + readError;
    return whole && readError.empty();
}

}  // namespace platform::tree
