// WASI has no digest library of the host's: the names are known, so that a
// command line reads as on the other hosts, and wpcheck refuses to compute
// them.
#include "platform/hash_engine.h"

namespace platform::host {

struct Digests {};

bool ComputesDigests() { return false; }

bool KnowsDigest(std::string_view name) { return name == "md5" || name == "sha1" || name == "sha256" || name == "sha512"; }

Digests* StartDigests(const std::vector<std::string>&, std::string& error) {
    error = "its hashes are not computed on this host";
    return nullptr;
}

void AddToDigests(Digests&, const std::uint8_t*, std::size_t) {}

std::vector<std::string> FinishDigests(Digests&) { return {}; }

void DropDigests(Digests* digests) { delete digests; }

}  // namespace platform::host
