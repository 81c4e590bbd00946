// WASI has no digest library of the host's: the names are known, so that a
// command line reads as on the other hosts, and wpcheck refuses to compute
// them.
#include "platform/host_tree.h"

namespace platform::tree {

bool ComputesHashes() { return false; }

bool IsHashName(std::string_view name) { return name == "md5" || name == "sha1" || name == "sha256" || name == "sha512"; }

bool HashBytes(std::uint64_t, const ReadBytesAt&, const std::vector<std::string>&, std::vector<std::string>&,
               std::string& error) {
    error = "its hashes are not computed on this host";
    return false;
}

bool HashFile(const HostFile&, const std::vector<std::string>&, std::vector<std::string>&, std::string& error) {
    error = "its hashes are not computed on this host";
    return false;
}

}  // namespace platform::tree
