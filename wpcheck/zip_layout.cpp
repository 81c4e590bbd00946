/*
 * Works out where a zip file's members lie, without decompressing them, and whether one begins
 * inside another. FindDirectory locates the central directory from the file's end; ReadZipLayout
 * walks its entries, looks at each local header to learn where the member's bytes begin and end,
 * then sorts these ranges and compares neighbours. The first damage met ends the work, so overlaps
 * are looked for only once every entry has been placed. Offsets come from the file itself, so
 * reads go through ReadWhole, which holds them to the file's size.
 */
#include "wpcheck/zip_layout.h"

#include <algorithm>
#include <vector>

#include "shared/bytes.h"

namespace wpcheck {
namespace {

constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kLongestComment = 65535;
constexpr std::size_t kCentralEntry = 46;
constexpr std::size_t kLocalHeader = 30;
constexpr std::uint32_t kNone32 = 0xFFFFFFFF;


bool Mark(const std::uint8_t* at, std::uint8_t third, std::uint8_t fourth) {
    return at[0] == 'P' && at[1] == 'K' && at[2] == third && at[3] == fourth;
}

bool ReadWhole(const ByteSource& read, std::uint64_t size, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    // The offset is tested first because size - offset would wrap for one past the end. With a
    // size of 100 and an offset of 90, a count of 20 fails without a read; a short read fails as
    // well.
    return offset <= size && count <= size - offset && (count == 0 || read(offset, into, count) == count);
}

// The central directory, as the end record (or zip64's) gives it.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t entries = 0;
};

// Finds the end record in the last bytes; false with the layout's damage
// set where it is missing, cut short, or points nowhere.
bool FindDirectory(std::uint64_t size, const ByteSource& read, Directory& directory, ZipLayout& layout) {
    std::string& damage = layout.damage;
    std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecord + kLongestComment));
    std::vector<std::uint8_t> tail(tailSize);
    if (!ReadWhole(read, size, size - tailSize, tail.data(), tailSize)) {
        damage = "its last bytes cannot be read";
        layout.unread = true;
        return false;
    }
    std::size_t at = tailSize;
    bool found = false;
    while (at >= kEndRecord && !found) {
        --at;
        // The room for a whole record is tested before Mark looks at the bytes, which keeps it
        // inside tail. Going backward takes the mark nearest the file's end.
        found = at + kEndRecord <= tailSize && Mark(&tail[at], 5, 6);
    }
    if (!found) {
        damage = "its end record is missing or cut short";
        return false;
    }
    const std::uint8_t* end = &tail[at];
    directory = {ReadU32(end, 16), ReadU32(end, 12), ReadU16(end, 10)};
    // From a place in tail to one in the file: of 100000 bytes, tail holds the last 65557, so a
    // mark at 65535 in it lies at 99978.
    std::uint64_t endAt = size - tailSize + at;
    // A field with all bits set says that the real value stands in the zip64 end record, found
    // through the 20-byte locator right before this record. endAt < 20 is tested first, as endAt -
    // 20 would wrap.
    if (ReadU16(end, 10) == 0xFFFF || ReadU32(end, 12) == kNone32 || ReadU32(end, 16) == kNone32) {
        std::uint8_t locator[20];
        std::uint8_t record[56];
        if (endAt < 20 || !ReadWhole(read, size, endAt - 20, locator, 20) || !Mark(locator, 6, 7) ||
            !ReadWhole(read, size, ReadU64(locator, 8), record, 56) || !Mark(record, 6, 6)) {
            damage = "its zip64 end record is missing or cut short";
            return false;
        }
        directory = {ReadU64(record, 48), ReadU64(record, 40), ReadU64(record, 32)};
    }
    // Compared by subtraction, since offset plus size could wrap with zip64's 64-bit values.
    if (directory.offset > endAt || directory.size > endAt - directory.offset) {
        damage = "its central directory lies outside it";
        return false;
    }
    return true;
}

// Where a member's bytes lie, and where its entry is, to read its name
// again should it overlap: a directory of many members costs no more than
// this a member, however long their names.
struct Placed {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::uint64_t entry = 0;
};

// A member's name, from its central directory entry.
std::string NameAt(std::uint64_t size, const ByteSource& read, std::uint64_t entry) {
    std::uint8_t fixed[kCentralEntry];
    std::string name;
    if (!ReadWhole(read, size, entry, fixed, kCentralEntry)) return name;
    name.resize(ReadU16(fixed, 28));
    if (!ReadWhole(read, size, entry + kCentralEntry, reinterpret_cast<std::uint8_t*>(name.data()), name.size())) name.clear();
    return name;
}

// A zip64 extra field's sizes and offset, for those the entry marks so.
void TakeZip64(const std::vector<std::uint8_t>& extra, std::uint64_t& compressed, std::uint64_t& offset,
               bool uncompressedMarked, bool compressedMarked, bool offsetMarked) {
    for (std::size_t at = 0; at + 4 <= extra.size();) {
        std::uint16_t id = ReadU16(&extra[at], 0);
        std::size_t length = ReadU16(&extra[at + 2], 0);
        std::size_t field = at + 4;
        at = field + length;
        // A field that claims more than extra holds puts at past the end, so the loop stops and
        // the values stay as they were.
        if (id != 1 || at > extra.size()) continue;
        auto next = [&](std::uint64_t& value) {
            if (field + 8 > at) return;
            value = ReadU64(&extra[field], 0);
            field += 8;
        };
        std::uint64_t ignored = 0;
        // The values stand in a fixed order, and only the marked ones are there: with all three
        // marked the offset is at byte 16 of the field, with it alone marked at byte 0. So the
        // uncompressed size is stepped over though nothing uses it.
        if (uncompressedMarked) next(ignored);
        if (compressedMarked) next(compressed);
        if (offsetMarked) next(offset);
        return;
    }
}

}  // namespace

ZipLayout ReadZipLayout(std::uint64_t size, const ByteSource& read) {
    ZipLayout layout;
    Directory directory;
    if (!FindDirectory(size, read, directory, layout)) return layout;
    std::vector<Placed> placed;
    std::uint64_t at = directory.offset;
    std::uint64_t directoryEnd = directory.offset + directory.size;
    for (std::uint64_t entry = 1; entry <= directory.entries; ++entry) {
        std::uint8_t fixed[kCentralEntry];
        // The entry count is only the file's claim; each entry needs 46 more bytes inside the
        // directory, so a huge count stops here.
        if (at > directoryEnd || directoryEnd - at < kCentralEntry || !ReadWhole(read, size, at, fixed, kCentralEntry) ||
            !Mark(fixed, 1, 2)) {
            layout.damage = "entry " + std::to_string(entry) + " of its central directory cannot be read";
            return layout;
        }
        std::size_t nameSize = ReadU16(fixed, 28);
        std::size_t extraSize = ReadU16(fixed, 30);
        std::size_t commentSize = ReadU16(fixed, 32);
        Placed member;
        member.entry = at;
        std::vector<std::uint8_t> extra(extraSize);
        if (!ReadWhole(read, size, at + kCentralEntry + nameSize, extra.data(), extraSize)) {
            layout.damage = "entry " + std::to_string(entry) + " of its central directory cannot be read";
            return layout;
        }
        at += kCentralEntry + nameSize + extraSize + commentSize;
        std::uint64_t compressed = ReadU32(fixed, 20);
        std::uint64_t offset = ReadU32(fixed, 42);
        TakeZip64(extra, compressed, offset, ReadU32(fixed, 24) == kNone32, ReadU32(fixed, 20) == kNone32, ReadU32(fixed, 42) == kNone32);
        std::uint8_t local[kLocalHeader];
        if (!ReadWhole(read, size, offset, local, kLocalHeader) || !Mark(local, 3, 4)) {
            layout.damage = "the bytes of " + NameAt(size, read, member.entry) + " are not where its central directory says";
            return layout;
        }
        member.start = offset;
        // The local header's own name and extra lengths count here, as they can differ from those
        // in the directory.
        std::uint64_t length = kLocalHeader + ReadU16(local, 26) + ReadU16(local, 28);
        // Capped at UINT64_MAX, since a sum that wrapped would give a small end and hide an
        // overlap.
        member.end = offset + length + std::min(compressed, UINT64_MAX - offset - length);
        placed.push_back(member);
    }
    std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.start < b.start; });
    // Neighbours are enough: while none overlap, each range ends no later than the next begins. A
    // member from 0 to 130 and one that starts at 100 are reported at offset 100; two entries that
    // share a local header have equal starts and are reported too.
    for (std::size_t i = 1; i < placed.size(); ++i) {
        if (placed[i].start < placed[i - 1].end) {
            layout.overlap = NameAt(size, read, placed[i].entry) + " begins inside " + NameAt(size, read, placed[i - 1].entry) +
                             ", at offset " + std::to_string(placed[i].start);
            return layout;
        }
    }
    return layout;
}

}  // namespace wpcheck
