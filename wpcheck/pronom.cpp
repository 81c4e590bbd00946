#include "wpcheck/pronom.h"

#include <array>

namespace wpcheck {
namespace {

constexpr const char* kWordPerfectMime = "application/vnd.wordperfect";

// A signature: the bytes from offset 0 that must be as given; kAny for a
// byte it does not look at, kUpTo2 for one of 0, 1 and 2.
constexpr int kAny = -1;
constexpr int kUpTo2 = -2;

struct Signature {
    PronomFormat format;
    std::array<int, kSignatureBytes> bytes;
};

// Each begins with FF "WPC"; byte 8 is the product, 9 the file type, 10 and
// 11 the version. WordPerfect 5.2 has no signature of its own and is never
// named from the bytes.
constexpr std::array<Signature, 5> kSignatures = {{
    {{"x-fmt/393", kWordPerfectMime, "WordPerfect for MS-DOS Document", "5.0", "wp wp5 wpd doc"},
     {0xFF, 0x57, 0x50, 0x43, kAny, kAny, kAny, kAny, kAny, 0x0A, 0x00, 0x00, kAny, kAny, 0x00, 0x00}},
    {{"x-fmt/394", kWordPerfectMime, "WordPerfect for MS-DOS/Windows Document", "5.1", "wp wp5 wp51 wpd doc"},
     {0xFF, 0x57, 0x50, 0x43, kAny, kAny, kAny, kAny, kAny, 0x0A, 0x00, 0x01, kAny, kAny, 0x00, 0x00}},
    {{"x-fmt/44", kWordPerfectMime, "WordPerfect for MS-DOS/Windows Document", "6.0", "doc wpd wp6 wp w60 w61 w62"},
     {0xFF, 0x57, 0x50, 0x43, kAny, kAny, kAny, kAny, 0x01, 0x0A, 0x02, kUpTo2, kAny, kAny, kAny, kAny}},
    {{"x-fmt/395", nullptr, "WordPerfect Graphics Metafile", "1.0", "wpg"},
     {0xFF, 0x57, 0x50, 0x43, kAny, kAny, kAny, kAny, 0x01, 0x16, 0x01, 0x00, kAny, kAny, kAny, kAny}},
    {{"fmt/1042", nullptr, "WordPerfect Graphics Metafile", "2.0", "wpg"},
     {0xFF, 0x57, 0x50, 0x43, kAny, kAny, kAny, kAny, 0x01, 0x16, 0x02, 0x00, kAny, kAny, kAny, kAny}},
}};

// A file shorter than the bytes a signature looks at does not match it.
bool Matches(const Signature& signature, const std::uint8_t* start, std::size_t count) {
    std::size_t looked = 0;
    for (std::size_t i = 0; i < kSignatureBytes; ++i) {
        if (signature.bytes[i] != kAny) looked = i + 1;
    }
    if (count < looked) return false;
    for (std::size_t i = 0; i < looked; ++i) {
        int want = signature.bytes[i];
        if (want == kAny) continue;
        if (want == kUpTo2 ? start[i] > 2 : start[i] != want) return false;
    }
    return true;
}

}  // namespace

const PronomFormat* IdentifyFormat(const std::uint8_t* start, std::size_t count) {
    for (const Signature& signature : kSignatures) {
        if (Matches(signature, start, count)) return &signature.format;
    }
    return nullptr;
}

}  // namespace wpcheck
