// A gzip stream decoded with zlib, member after member, each member's
// trailer (CRC-32 and length) checked as it ends: libarchive's own gzip
// decoder takes a wrong trailer for a sound one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wpcheck/container_libraries.h"
#include "wpcheck/source.h"

namespace wpcheck {

struct GzipReader {
    const ByteSource* read = nullptr;
    std::uint64_t size = 0;
    std::uint64_t at = 0;  // in the compressed bytes
    std::vector<std::uint8_t> in;
    z_stream z{};
    bool started = false;   // z made ready for inflate
    bool inMember = false;  // a member begun and not yet ended
    bool ended = false;     // no member follows the last
    std::uint64_t members = 0;
    std::string error;      // set where decoding stopped, and why

    GzipReader() = default;
    GzipReader(const GzipReader&) = delete;
    GzipReader& operator=(const GzipReader&) = delete;
    ~GzipReader();
};

// Readies reader for the size bytes that read gives; false with
// reader.error set where zlib cannot be readied.
bool StartGzip(GzipReader& reader, const ByteSource& read, std::uint64_t size);

// Up to count decoded bytes; 0 at the stream's end, or with reader.error
// set where a member is damaged or cut short.
std::size_t ReadGzip(GzipReader& reader, std::uint8_t* into, std::size_t count);

// Decodes what is left, to check the trailers of the members no one read
// to their end; false with reader.error set at the first fault.
bool FinishGzip(GzipReader& reader);

}  // namespace wpcheck
