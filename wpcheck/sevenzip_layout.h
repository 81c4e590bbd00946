// A 7z archive's header, read before libarchive is let at it, for what its
// decoders would need: libarchive gives each the dictionary the archive
// asks for, so that a few hundred bytes can ask for gigabytes. The header
// itself is most often compressed; it is decoded here within the bound.
#pragma once

#include <cstdint>
#include <string>

#include "wpcheck/source.h"

namespace wpcheck {

// Why the archive is not to be read: a coder whose dictionary or model
// needs more memory than a decoder is given; empty where none does, or
// where the header cannot be made out (libarchive then says why).
std::string SevenZipTooHungry(std::uint64_t size, const ByteSource& read);

}  // namespace wpcheck
