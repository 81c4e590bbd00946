// Fixity hashes of whole files, as archivists keep them, read once whatever
// the number asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tree_files.h"

namespace platform::tree {

// Fixity hashes of a whole file, as archivists keep them: "md5", "sha1",
// "sha256", "sha512".
bool IsHashName(std::string_view name);
// Whether the host has the hashes at all (WASI has none).
bool ComputesHashes();
// Up to count bytes at an offset of what is hashed; fewer only at its end or
// on a failure.
using ReadBytesAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;
// Reads size bytes from the start once and gives each digest asked for, in
// lower-case hexadecimal, in the order of names; false with error set when
// they could not be read whole.
bool HashBytes(std::uint64_t size, const ReadBytesAt& read, const std::vector<std::string>& names,
               std::vector<std::string>& digests, std::string& error);
bool HashFile(const HostFile& file, const std::vector<std::string>& names, std::vector<std::string>& digests,
              std::string& error);

// Digests of bytes that stream by once, fed a piece at a time in order.
struct HashRun;
// Null with error set when they cannot be started.
HashRun* StartHashRun(const std::vector<std::string>& names, std::string& error);
void AddToHashRun(HashRun& run, const std::uint8_t* bytes, std::size_t count);
// Each digest in lower-case hexadecimal, in the order of the names.
std::vector<std::string> FinishHashRun(HashRun& run);
void DropHashRun(HashRun* run);

}  // namespace platform::tree
