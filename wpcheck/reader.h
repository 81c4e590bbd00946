// libwpd, the library the readers people use (LibreOffice among them) open
// WordPerfect documents with, asked whether it opens one and how much text
// it gives. It comes with some libraries of its own and is loaded, through
// a small module built against it, only when --reader asks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wpcheck {

// Documents larger than this are not handed to the reader, which holds
// them whole.
constexpr std::uint64_t kMostReaderBytes = std::uint64_t{64} << 20;

struct ReaderVerdict {
    bool opens = false;
    std::uint64_t characters = 0;  // of its text, white space not counted
};

// Whether this build has the reader at all.
bool HasReader();
// Loads the module and libwpd, once, before any thread starts; false with
// error set where they cannot be.
bool LoadReader(std::string& error);
// What libwpd makes of a document's bytes; asked one at a time (libwpd is
// not said to read two at once safely).
ReaderVerdict AskReader(const std::vector<std::uint8_t>& bytes);

}  // namespace wpcheck
