// A compressed stream decoded by its own library, for libarchive to read
// what it holds: gzip with zlib, each member's trailer (CRC-32 and length)
// checked, which libarchive's own gzip decoder does not; xz with liblzma,
// its dictionary bounded, where libarchive's takes whatever the stream asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "wpcheck/container_libraries.h"
#include "wpcheck/source.h"

namespace wpcheck {

enum class Codec { Gzip, Xz };

// The most memory a decoder may take: what xz's largest preset needs.
constexpr std::uint64_t kDecoderMemory = 64 << 20;

struct DecodedStream {
    Codec codec = Codec::Gzip;
    const ByteSource* read = nullptr;
    std::uint64_t size = 0;
    std::uint64_t at = 0;  // in the compressed bytes
    std::vector<std::uint8_t> in;
    z_stream z{};
    lzma_stream x = LZMA_STREAM_INIT;
    bool started = false;   // the decoder made ready
    bool inMember = false;  // a gzip member begun and not yet ended
    bool ended = false;     // the stream's end met
    std::uint64_t members = 0;
    std::string error;      // set where decoding stopped, and why

    DecodedStream() = default;
    DecodedStream(const DecodedStream&) = delete;
    DecodedStream& operator=(const DecodedStream&) = delete;
    ~DecodedStream();
};

// Readies stream for the size bytes that read gives; false with
// stream.error set where the decoder cannot be readied.
bool StartDecoding(DecodedStream& stream, Codec codec, const ByteSource& read, std::uint64_t size);

// Up to count decoded bytes; 0 at the stream's end, or with stream.error
// set where it is damaged, cut short, or asks too much memory.
std::size_t ReadDecoded(DecodedStream& stream, std::uint8_t* into, std::size_t count);

// Decodes what is left, to check what no one read to its end; false with
// stream.error set at the first fault.
bool FinishDecoding(DecodedStream& stream);

}  // namespace wpcheck
