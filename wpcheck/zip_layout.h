// A zip's own tables, read before libarchive is let at it: its end record
// and central directory, and where each member's bytes lie. Members whose
// bytes overlap are how a small zip claims terabytes; such a zip is not
// read at all, as unzip -t refuses it.
#pragma once

#include <cstdint>
#include <string>

#include "wpcheck/source.h"

namespace wpcheck {

struct ZipLayout {
    std::string damage;   // a table that is missing or cannot be read
    std::string overlap;  // two members that share bytes; empty when none do
    bool unread = false;  // its last bytes could not be read at all
};

ZipLayout ReadZipLayout(std::uint64_t size, const ByteSource& read);

}  // namespace wpcheck
