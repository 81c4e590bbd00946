// Little-endian fields of the WordPerfect files, read and written byte by byte
// whatever the host's byte order.
#pragma once

#include <cstddef>
#include <cstdint>

inline std::uint16_t ReadU16(const std::uint8_t* bytes, std::size_t offset) {
    // The bytes 34 12 give 0x1234. No length is known here, so the caller must make sure that
    // offset + 1 lies in the buffer.
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::uint32_t ReadU32(const std::uint8_t* bytes, std::size_t offset) {
    // Each byte is widened first: shifted by 24 as a plain int, a byte of 128 or more would reach
    // the sign bit.
    return static_cast<std::uint32_t>(bytes[offset]) | (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline std::uint64_t ReadU64(const std::uint8_t* bytes, std::size_t offset) {
    // The low half comes first, and the high half is widened before its shift.
    return ReadU32(bytes, offset) | static_cast<std::uint64_t>(ReadU32(bytes, offset + 4)) << 32;
}

inline std::int32_t ReadI32(const std::uint8_t* bytes, std::size_t offset) {
    // FF FF FF FF gives -1.
    return static_cast<std::int32_t>(ReadU32(bytes, offset));
}

inline void WriteU16(std::uint8_t* bytes, std::size_t offset, std::uint16_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void WriteU32(std::uint8_t* bytes, std::size_t offset, std::uint32_t value) {
    // 0x12345678 is stored as 78 56 34 12; the cast keeps the lowest byte of each shift.
    for (std::size_t i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void WriteI32(std::uint8_t* bytes, std::size_t offset, std::int32_t value) {
    WriteU32(bytes, offset, static_cast<std::uint32_t>(value));
}
