#include "wpcheck/carve.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>

#include "platform/tree_hashes.h"
#include "shared/prefix.h"
#include "wpcheck/analysis.h"
#include "wpcheck/containers.h"
#include "wpcheck/pool.h"

namespace wpcheck {
namespace {

// Free sectors are read this many at a time.
constexpr std::size_t kPiece = std::size_t{1} << 20;

bool StartsWith(const std::uint8_t* sector, std::size_t count, std::string_view mark) {
    return count >= mark.size() && std::memcmp(sector, mark.data(), mark.size()) == 0;
}

bool IsWpc(const std::uint8_t* sector, std::size_t count) { return StartsWith(sector, count, "\xFFWPC"); }

// A header a document can be carved from: WordPerfect's own 5.x document
// or setup file, its text said to lie behind the header.
bool BeginsDocument(const std::uint8_t* sector, std::size_t count) {
    if (count < kHeaderSize || !IsWpc(sector, count)) return false;
    PrefixHeader header = DecodeHeader(sector);
    return (IsDocumentFile(header) || IsSetupFile(header)) && header.majorVersion == 0 &&
           header.documentOffset >= static_cast<std::int32_t>(kHeaderSize);
}

// A sector that begins a file of another kind, by its first bytes: the
// containers wpcheck knows, pictures, PDF, an OLE2 compound file, RTF, and
// a FAT folder's first cluster (its "." entry).
bool BeginsOtherFormat(const std::uint8_t* sector, std::size_t count) {
    if (SniffContainer(sector, count) != ContainerKind::None) return true;
    for (std::string_view mark : {std::string_view("\xFF\xD8\xFF"), std::string_view("\x89PNG\r\n\x1A\n"), std::string_view("GIF8"),
                                  std::string_view("%PDF-"), std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"),
                                  std::string_view("{\\rtf")}) {
        if (StartsWith(sector, count, mark)) return true;
    }
    return count >= 12 && StartsWith(sector, count, ".          ") && (sector[11] & 0x10) != 0;
}

// Upper-case hex, as wide as the offset needs.
std::string Hex64(std::uint64_t value) {
    std::string hex;
    do {
        hex.insert(hex.begin(), "0123456789ABCDEF"[value % 16]);
        value /= 16;
    } while (value != 0);
    return hex;
}

bool AllZero(const std::uint8_t* sector, std::size_t count) {
    return std::all_of(sector, sector + count, [](std::uint8_t b) { return b == 0; });
}

// A document's extent as the scan finds it: [start, end), and what ended it.
struct Extent {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    const char* why = "";
};

// The documents that begin at sectors of [from, to): a document still open
// at to is followed on, to the stretch's end at most, until it ends. Each
// is handed to found as it ends, in order.
template <typename Found>
void Scan(const ByteSource& read, std::uint64_t from, std::uint64_t to, std::uint64_t stretchEnd, std::uint64_t imageSize,
          const Found& found) {
    std::vector<std::uint8_t> piece(kPiece);
    bool open = false;
    Extent extent;
    std::uint64_t at = from;
    while (at < stretchEnd && (at < to || open)) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), stretchEnd - at));
        std::size_t got = read(at, piece.data(), want);
        if (got == 0) break;
        for (std::size_t offset = 0; offset < got; offset += kCarveSector) {
            const std::uint8_t* sector = piece.data() + offset;
            std::size_t count = std::min<std::size_t>(kCarveSector, got - offset);
            std::uint64_t here = at + offset;
            if (here >= to && !open) return;
            bool header = IsWpc(sector, count);
            const char* why = nullptr;
            if (open) {
                why = AllZero(sector, count)                      ? "zero-sector"
                      : header                                    ? "next-prefix"
                      : BeginsOtherFormat(sector, count)          ? "other-format"
                      : here - extent.start >= kMostCarved        ? "length-limit"
                                                                  : nullptr;
            }
            if (why != nullptr) {
                open = false;
                extent.end = here;
                extent.why = why;
                found(extent);
            }
            if (here < to && header && BeginsDocument(sector, count)) {
                open = true;
                extent.start = here;
            }
        }
        at += got;
    }
    if (open) {
        extent.end = at;
        extent.why = at >= imageSize ? "image-end" : "allocated-cluster";
        found(extent);
    }
}

// Ends a document where its extent ends; hands it on where it reads sound.
void EndDocument(Carver& carver, const Extent& extent) {
    std::uint64_t start = extent.start;
    std::uint64_t end = extent.end;
    const char* why = extent.why;
    // The zeros that end its last sector are the slack behind its end.
    std::uint64_t last = end - std::min<std::uint64_t>(kCarveSector, end - start);
    std::uint8_t tail[kCarveSector];
    std::size_t got = (*carver.read)(last, tail, static_cast<std::size_t>(end - last));
    std::uint64_t trimmed = last + got;
    while (trimmed > last && tail[trimmed - last - 1] == 0) --trimmed;
    bool slack = trimmed < end || got < end - last;
    if (trimmed <= start + kHeaderSize) return;
    const ByteSource& image = *carver.read;
    std::uint64_t size = trimmed - start;
    ByteSource read = [&image, start, size](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
        if (offset >= size) return 0;
        return image(start + offset, into, static_cast<std::size_t>(std::min<std::uint64_t>(count, size - offset)));
    };
    if (!FirstDamage(size, read).empty()) return;
    Member member;
    member.name = carver.prefix + "carved/at-" + Hex64(start) + ".wp";
    member.carved = true;
    member.carvedAt = start;
    member.carvedEnd = why;
    // Without slack behind it, where the text stopped for a cause of its
    // own, it may go on there: the text may have been cut.
    member.carvedMayGoOn = !slack && std::string_view(why) != "zero-sector";
    member.size = size;
    member.read = read;
    member.sectors = {{start / kCarveSector, (trimmed - start + kCarveSector - 1) / kCarveSector}};
    const std::vector<std::string>& names = carver.reading->hashNames;
    member.hash = [&member, &names](std::vector<std::string>& digests, std::string& error) {
        return platform::tree::HashBytes(member.size, member.read, names, digests, error);
    };
    ++carver.found;
    ++carver.opened->members;
    (*carver.take)(member);
}

// A long stretch is scanned in rounds of a piece a thread: the pieces of a
// round in parallel, each the documents that begin in it, then handed on in
// order; so a round's extents are all that is held.
constexpr std::uint64_t kThreadPiece = std::uint64_t{64} << 20;
constexpr unsigned kMostScanThreads = 4;

}  // namespace

std::string CarvedEndWords(const std::string& end) {
    if (end == "zero-sector") return "a sector of zeros";
    if (end == "next-prefix") return "a sector that begins another WPC file";
    if (end == "other-format") return "a sector that begins a file of another format";
    if (end == "length-limit") return "the 16 MiB a carve takes at most";
    if (end == "allocated-cluster") return "a cluster a file holds";
    return "the end of the image";
}

void CarveStretch(Carver& carver, std::uint64_t from, std::uint64_t to) {
    unsigned threads = std::min(Processors(), kMostScanThreads);
    auto end = [&](const Extent& extent) { EndDocument(carver, extent); };
    if (!carver.concurrent || threads < 2 || to - from <= kThreadPiece) {
        Scan(*carver.read, from, to, to, carver.size, end);
        return;
    }
    std::vector<std::vector<Extent>> round(threads);
    // What a thread's scan throws (no memory for its piece) is thrown here,
    // once all are done: the container's reading ends, not the run.
    std::vector<std::exception_ptr> failures(threads);
    for (std::uint64_t at = from; at < to; at += kThreadPiece * threads) {
        InParallel(threads, [&](unsigned k) {
            try {
                round[k].clear();
                std::uint64_t begin = at + kThreadPiece * k;
                if (begin >= to) return;
                Scan(carver.concurrent, begin, std::min(to, begin + kThreadPiece), to, carver.size,
                     [&](const Extent& extent) { round[k].push_back(extent); });
            } catch (...) {
                failures[k] = std::current_exception();
            }
        });
        for (const std::exception_ptr& failure : failures) {
            if (failure) std::rethrow_exception(failure);
        }
        for (const std::vector<Extent>& extents : round) {
            for (const Extent& extent : extents) EndDocument(carver, extent);
        }
    }
}

}  // namespace wpcheck
