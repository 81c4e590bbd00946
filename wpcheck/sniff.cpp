// What a file's first bytes show it to be, on every build: the containers
// -z opens are known whether or not this build can open them.
#include <cstring>
#include <string_view>

#include "wpcheck/containers.h"

namespace wpcheck {
namespace {

bool StartsWith(const std::uint8_t* first, std::size_t count, std::size_t at, std::string_view mark) {
    return count >= at + mark.size() && std::memcmp(first + at, mark.data(), mark.size()) == 0;
}

// An old tar header: no "ustar" mark, but a checksum that adds up.
bool IsTarHeader(const std::uint8_t* first, std::size_t count) {
    if (count < 512 || first[0] == 0) return false;
    std::uint32_t stated = 0;
    bool digits = false;
    for (std::size_t i = 148; i < 156; ++i) {
        std::uint8_t c = first[i];
        if (c >= '0' && c <= '7') {
            stated = stated * 8 + (c - '0');
            digits = true;
        } else if (c != ' ' && c != 0) {
            return false;
        } else if (digits) {
            break;
        }
    }
    if (!digits) return false;
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 512; ++i) sum += i >= 148 && i < 156 ? ' ' : first[i];
    return sum == stated;
}

}  // namespace

std::string_view ArchiveMark(const std::uint8_t* first, std::size_t count) {
    auto at = [&](std::size_t offset, std::string_view mark) { return StartsWith(first, count, offset, mark); };
    // A tar first: its first name may be anything, another format's mark too.
    if (at(257, "ustar") || IsTarHeader(first, count)) return "tar";
    if (at(0, "PK\x03\x04") || at(0, "PK\x05\x06")) return "zip";
    if (at(0, "7z\xBC\xAF\x27\x1C")) return "7z";
    if (at(0, "Rar!\x1A\x07")) return "rar";
    if (at(0, "MSCF")) return "cab";
    if (at(0, "070707") || at(0, "070701") || at(0, "070702") || at(0, "\xC7\x71") || at(0, "\x71\xC7")) return "cpio";
    if (at(0x8001, "CD001")) return "iso9660";
    return {};
}

std::string_view CompressionMark(const std::uint8_t* first, std::size_t count) {
    auto at = [&](std::size_t offset, std::string_view mark) { return StartsWith(first, count, offset, mark); };
    if (at(0, "\x1F\x8B")) return "gz";
    if (at(0, "BZh")) return "bz2";
    if (at(0, "\xFD" "7zXZ")) return "xz";
    if (at(0, "\x28\xB5\x2F\xFD")) return "zst";
    if (at(0, "\x1F\x9D")) return "Z";
    return {};
}

ContainerKind SniffContainer(const std::uint8_t* first, std::size_t count) {
    if (!ArchiveMark(first, count).empty()) return ContainerKind::Archive;
    if (!CompressionMark(first, count).empty()) return ContainerKind::Compressed;
    if (StartsWith(first, count, 0, "WARC/")) return ContainerKind::Warc;
    // A boot sector's mark: a FAT volume, or a partition table.
    if (count >= 512 && first[510] == 0x55 && first[511] == 0xAA) return ContainerKind::DiskImage;
    return ContainerKind::None;
}

}  // namespace wpcheck
