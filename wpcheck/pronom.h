// What PRONOM calls a file, from its byte signatures alone: the identifier
// archivists' registries key on, its MIME type, and the format's name and
// version as PRONOM gives them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wpcheck {

struct PronomFormat {
    const char* puid;
    const char* mime;  // null where PRONOM names none
    const char* name;
    const char* version;
    const char* extensions;  // the file extensions PRONOM gives it, blank-separated
};

// The bytes a signature looks at lie in the file's first 16.
constexpr std::size_t kSignatureBytes = 16;

// The format whose signature the file's first bytes match; null for none.
const PronomFormat* IdentifyFormat(const std::uint8_t* start, std::size_t count);

}  // namespace wpcheck
