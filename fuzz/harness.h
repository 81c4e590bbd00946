// What the fuzz targets share: a scratch folder to run the programs in, and
// the way KELDOR's input is split into option letters and the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzzing {

// Makes a fresh folder (in memory where the host has one) the working folder,
// once per process.
void EnterScratchFolder();

// Writes bytes to a file of the scratch folder.
void WriteScratchFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// The first byte chooses the option letters (bit 0 D, bit 1 F, bit 2 H, bit 3
// lower case, bit 4 an unknown letter too); the rest is the input file.
struct KeldorInput {
    std::string letters;
    const std::uint8_t* file = nullptr;
    std::size_t fileSize = 0;
};

KeldorInput SplitKeldorInput(const std::uint8_t* data, std::size_t size);

// wpcheck's targets take a length byte, the path (IN.DOC when it is empty),
// then the file.
struct WpcheckInput {
    std::string path;
    const std::uint8_t* file = nullptr;
    std::size_t fileSize = 0;
};

WpcheckInput SplitWpcheckInput(const std::uint8_t* data, std::size_t size);
// Up to count bytes of the input's file at an offset, as wpcheck reads a file.
std::size_t ReadWpcheckInput(const WpcheckInput& input, std::uint64_t offset, std::uint8_t* into, std::size_t count);
// The bytes that base64 text (RFC 4648, padded) stands for.
std::string Base64Decoded(std::string_view text);

}  // namespace fuzzing
