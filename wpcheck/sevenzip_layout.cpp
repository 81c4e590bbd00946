/*
 * Tells from a 7z header whether some folder would ask a decoder for more than kDecoderMemory,
 * without unpacking any archived file. SevenZipTooHungry loads the header and runs a Reader over
 * it. ReadStreamsInfo boils the stream description down to a StreamsInfo, from which Refusal makes
 * the message. Where the header is itself packed, its own description is judged first; only then
 * does DecodeHeader unpack it, and the result goes round the same loop. An empty string means no
 * refusal, and also covers every header given up on.
 */
#include "wpcheck/sevenzip_layout.h"

#include <algorithm>
#include <vector>

#include "shared/bytes.h"
#include "wpcheck/container_libraries.h"
#include "wpcheck/stream_decoder.h"

namespace wpcheck {
namespace {

// The header's property IDs.
constexpr std::uint8_t kEnd = 0x00;
constexpr std::uint8_t kHeader = 0x01;
constexpr std::uint8_t kArchiveProperties = 0x02;
constexpr std::uint8_t kAdditionalStreamsInfo = 0x03;
constexpr std::uint8_t kMainStreamsInfo = 0x04;
constexpr std::uint8_t kPackInfo = 0x06;
constexpr std::uint8_t kUnpackInfo = 0x07;
constexpr std::uint8_t kSize = 0x09;
constexpr std::uint8_t kCrc = 0x0A;
constexpr std::uint8_t kFolder = 0x0B;
constexpr std::uint8_t kCodersUnpackSize = 0x0C;
constexpr std::uint8_t kEncodedHeader = 0x17;

// A header larger than this is not looked into; libarchive reads it.
constexpr std::uint64_t kLongestHeader = 16 << 20;
// 7z's own bound on a folder's coders and on a coder's streams.
constexpr std::uint64_t kMostCoders = 64;

// A cursor over the header bytes, which it does not own. Failure sticks: once a read runs short,
// each later Byte gives 0, so callers may read several fields and test failed afterwards.
struct Reader {
    const std::uint8_t* at;
    const std::uint8_t* end;
    bool failed = false;

    std::uint8_t Byte() {
        if (failed) return 0;
        if (at >= end) {
            failed = true;
            return 0;
        }
        return *at++;
    }
    // 7z's numbers: the first byte's leading ones say how many bytes follow.
    std::uint64_t Number() {
        // For example 0x81 0x02: one leading one, so one byte follows and gives the low 8 bits
        // (2); the first byte's remaining bits (1) go above them, making 258.
        std::uint8_t first = Byte();
        std::uint64_t value = 0;
        int extra = 0;
        while (extra < 8 && (first & (0x80 >> extra)) != 0) ++extra;
        for (int i = 0; i < extra; ++i) value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        // With eight extra bytes the first byte has no value bits left, and a shift by 64 would be
        // undefined.
        if (extra < 8) value |= static_cast<std::uint64_t>(first & ((0x80 >> extra) - 1)) << (8 * extra);
        return value;
    }
    // Whether count items of a byte at least each can still follow.
    bool Holds(std::uint64_t count) const { return count <= static_cast<std::uint64_t>(end - at); }
    // The count is compared with what is left before the pointer moves, so a huge count cannot
    // carry it past the end.
    void Skip(std::uint64_t count) {
        if (count > static_cast<std::uint64_t>(end - at)) {
            failed = true;
            at = end;
        } else {
            at += count;
        }
    }
};

struct Coder {
    std::vector<std::uint8_t> id;
    std::vector<std::uint8_t> properties;
};

// What of a streams' description the checks need, kept as it is read so
// that a header of many folders costs no more than one: how many of each,
// the first of each, and the first folder whose decoder would need more
// than a decoder is given.
struct StreamsInfo {
    std::uint64_t packAt = 0;
    // Set only once a size list is seen; without one it stays 0 and DecodeHeader gives up.
    std::uint64_t packStreams = 0;
    std::uint64_t firstPackSize = 0;
    std::uint64_t folders = 0;
    std::uint64_t firstFolderCoders = 0;
    Coder firstCoder;
    std::uint64_t unpackSizes = 0;  // every coder's out streams, folder after folder
    std::uint64_t firstUnpackSize = 0;
    std::uint64_t hungryFolder = 0;  // from 1; 0 for none
    std::uint64_t hungryMemory = 0;
};


// The lengths must agree too, so an id that merely begins with these bytes does not match.
bool Is(const Coder& coder, std::initializer_list<std::uint8_t> id) {
    return std::equal(coder.id.begin(), coder.id.end(), id.begin(), id.end());
}

// What a coder's decoder takes, by its dictionary or model.
std::uint64_t MemoryOf(const Coder& coder) {
    const std::vector<std::uint8_t>& p = coder.properties;
    if (Is(coder, {0x03, 0x01, 0x01}) && p.size() >= 5) return ReadU32(&p[1], 0);  // LZMA
    if (Is(coder, {0x21}) && p.size() >= 1) {                                 // LZMA2
        // Sizes step through 2 and 3 times a power of two: a byte of 24 gives 2 << 23, 16 MiB, and
        // 25 gives 3 << 23, 24 MiB. From 40 on it is taken as 4 GiB less one byte.
        return p[0] >= 40 ? 0xFFFFFFFF : static_cast<std::uint64_t>(2 | (p[0] & 1)) << (p[0] / 2 + 11);
    }
    if (Is(coder, {0x03, 0x04, 0x01}) && p.size() >= 5) return ReadU32(&p[1], 0);  // PPMd's model
    return 0;
}

// Reads the pack section and the folder section, either of which may be absent, and stops after
// the unpack sizes; whatever follows is left unread. False means the description broke off or has
// a form not handled here.
bool ReadStreamsInfo(Reader& r, StreamsInfo& info) {
    std::uint8_t id = r.Byte();
    if (id == kPackInfo) {
        info.packAt = r.Number();
        std::uint64_t streams = r.Number();
        // Each stream's size takes at least a byte, so a count beyond the bytes left is false.
        // This also bounds the loops below and keeps 4 * defined from overflowing.
        if (!r.Holds(streams)) return false;
        // A failed Byte returns 0, which equals kEnd, so running out of bytes also ends this loop;
        // the final return tells the two apart.
        for (id = r.Byte(); id != kEnd && !r.failed; id = r.Byte()) {
            if (id == kSize) {
                info.packStreams = streams;
                for (std::uint64_t i = 0; i < streams && !r.failed; ++i) {
                    std::uint64_t size = r.Number();
                    if (i == 0) info.firstPackSize = size;
                }
            } else if (id == kCrc) {
                // Which streams have one (all, or a bit each), then four bytes each.
                std::uint64_t defined = streams;
                if (r.Byte() == 0) {
                    defined = 0;
                    for (std::uint64_t i = 0; i < streams; i += 8) {
                        std::uint8_t bits = r.Byte();
                        // Bits run from the highest down, and the spare bits of the last byte are
                        // not counted: 10 streams take two bytes, of which the second gives two
                        // bits.
                        for (int b = 0; b < 8 && i + static_cast<std::uint64_t>(b) < streams; ++b) defined += (bits >> (7 - b)) & 1;
                    }
                }
                r.Skip(4 * defined);
            } else {
                return false;
            }
        }
        id = r.Byte();
    }
    if (id == kUnpackInfo) {
        if (r.Byte() != kFolder) return false;
        std::uint64_t folders = r.Number();
        if (!r.Holds(folders) || r.Byte() != 0) return false;  // folders kept elsewhere: not looked into
        std::uint64_t outStreams = 0;
        info.folders = folders;
        for (std::uint64_t f = 0; f < folders && !r.failed; ++f) {
            std::uint64_t count = r.Number();
            if (f == 0) info.firstFolderCoders = count;
            if (count > kMostCoders) return false;
            std::uint64_t ins = 0, outs = 0;
            for (std::uint64_t c = 0; c < count && !r.failed; ++c) {
                std::uint8_t flags = r.Byte();
                Coder coder;
                // The low four bits of the flags are the id's length, 0 to 15 bytes.
                for (int i = 0; i < (flags & 0x0F); ++i) coder.id.push_back(r.Byte());
                std::uint64_t in = 1, out = 1;
                // Without this flag a coder has one stream in and one out, and no counts are
                // stored.
                if ((flags & 0x10) != 0) {
                    in = r.Number();
                    out = r.Number();
                    if (in > kMostCoders || out > kMostCoders) return false;
                }
                ins += in;
                outs += out;
                if ((flags & 0x20) != 0) {
                    std::uint64_t length = r.Number();
                    if (!r.Holds(length)) return false;
                    // Eight bytes are enough, since MemoryOf looks at no more than the first five;
                    // the rest is skipped.
                    coder.properties.assign(r.at, r.at + std::min<std::uint64_t>(length, 8));
                    r.Skip(length);
                }
                std::uint64_t memory = MemoryOf(coder);
                if (memory > kDecoderMemory && info.hungryFolder == 0) {
                    info.hungryFolder = f + 1;
                    info.hungryMemory = memory;
                }
                if (f == 0 && c == 0) info.firstCoder = std::move(coder);
            }
            // The bonds between coders, and the packed streams named.
            for (std::uint64_t b = 0; b + 1 < outs && !r.failed; ++b) {
                // The values are not needed, but both must be read to reach the next field.
                r.Number();
                r.Number();
            }
            // Streams in that no bond feeds come from the pack area. With 7 in and 4 out there are
            // 3 bonds, so 4 packed streams, each with an index stored; a single one has no index.
            // The inner min keeps a folder without out streams from wrapping below 0.
            std::uint64_t packed = ins - std::min(ins, outs - std::min<std::uint64_t>(outs, 1));
            if (packed > 1) {
                for (std::uint64_t p = 0; p < packed && !r.failed; ++p) r.Number();
            }
            outStreams += outs;
        }
        if (r.Byte() != kCodersUnpackSize || !r.Holds(outStreams)) return false;
        info.unpackSizes = outStreams;
        for (std::uint64_t i = 0; i < outStreams && !r.failed; ++i) {
            std::uint64_t size = r.Number();
            if (i == 0) info.firstUnpackSize = size;
        }
    }
    return !r.failed;
}

std::string Refusal(const StreamsInfo& info) {
    if (info.hungryFolder == 0) return {};
    return "its folder " + std::to_string(info.hungryFolder) + " asks a decoder for " +
           std::to_string(info.hungryMemory >> 20) + " MiB (its dictionary), more than the " +
           std::to_string(kDecoderMemory >> 20) + " MiB wpcheck gives one: it is not read";
}

// The header an encoded header stands for, where it is one stream of LZMA
// or LZMA2 alone; empty otherwise.
std::vector<std::uint8_t> DecodeHeader(const StreamsInfo& info, std::uint64_t size, const ByteSource& read) {
    if (info.folders != 1 || info.firstFolderCoders != 1 || info.packStreams != 1 || info.unpackSizes != 1) return {};
    const Coder& coder = info.firstCoder;
    bool lzma = Is(coder, {0x03, 0x01, 0x01});
    // The LZMA property byte packs three values as (pb * 5 + lp) * 9 + lc, so 225 (9 * 5 * 5) is
    // the first impossible one.
    if ((!lzma && !Is(coder, {0x21})) || coder.properties.empty() || (lzma && coder.properties[0] >= 225)) return {};
    // Pack offsets count from the end of the 32-byte start header.
    std::uint64_t packAt = 32 + info.packAt;
    std::uint64_t packSize = info.firstPackSize;
    std::uint64_t unpackSize = info.firstUnpackSize;
    // The offset is tested first so that size - packAt cannot wrap; the bounds on both sizes cap
    // the two buffers allocated below.
    if (packAt > size || packSize > size - packAt || packSize == 0 || packSize > kLongestHeader || unpackSize == 0 ||
        unpackSize > kLongestHeader) {
        return {};
    }
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(packSize));
    if (read(packAt, packed.data(), packed.size()) != packed.size()) return {};
    lzma_options_lzma options{};
    // liblzma takes no dictionary under 4096 bytes. The caller has already refused anything over
    // kDecoderMemory.
    options.dict_size = std::max<std::uint32_t>(static_cast<std::uint32_t>(MemoryOf(coder)), 4096);
    if (lzma) {
        std::uint8_t d = coder.properties[0];
        // A byte of 93 gives lc 3, lp 0 and pb 2.
        options.lc = d % 9;
        options.lp = (d / 9) % 5;
        options.pb = d / 45;
    }
    lzma_filter filters[2] = {{lzma ? LZMA_FILTER_LZMA1 : LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (Lib.lzma_raw_decoder(&stream, filters) != LZMA_OK) return {};
    std::vector<std::uint8_t> header(static_cast<std::size_t>(unpackSize));
    stream.next_in = packed.data();
    stream.avail_in = packed.size();
    stream.next_out = header.data();
    stream.avail_out = header.size();
    lzma_ret status = LZMA_OK;
    while (status == LZMA_OK && stream.avail_out > 0) status = Lib.lzma_code(&stream, LZMA_FINISH);
    Lib.lzma_end(&stream);
    // A full buffer is the test, not the status: raw LZMA may carry no end marker, so the decoder
    // need not report an end.
    if (stream.avail_out != 0) return {};
    return header;
}

}  // namespace

std::string SevenZipTooHungry(std::uint64_t size, const ByteSource& read) {
    std::uint8_t start[32];
    if (size < sizeof start || read(0, start, sizeof start) != sizeof start) return {};
    std::uint64_t nextAt = 32 + ReadU64(start, 12);
    std::uint64_t nextSize = ReadU64(start, 20);
    // A size of 0 is an archive without a header, which has no folders to judge.
    if (nextAt > size || nextSize > size - nextAt || nextSize > kLongestHeader || nextSize == 0) return {};
    std::vector<std::uint8_t> header(static_cast<std::size_t>(nextSize));
    if (read(nextAt, header.data(), header.size()) != header.size()) return {};
    // An encoded header, decoded: a few layers at most.
    for (int layer = 0; layer < 4 && !header.empty(); ++layer) {
        // Reader and StreamsInfo start afresh for each layer. The reader points into header, so it
        // must not be used once header is replaced below.
        Reader r{header.data(), header.data() + header.size()};
        std::uint8_t id = r.Byte();
        StreamsInfo info;
        if (id == kEncodedHeader) {
            if (!ReadStreamsInfo(r, info)) return {};
            // This must come before DecodeHeader, which would otherwise give liblzma the very
            // dictionary being guarded against.
            if (std::string refusal = Refusal(info); !refusal.empty()) return refusal;
            // An empty result ends the loop, and with it the check, without a refusal.
            header = DecodeHeader(info, size, read);
            continue;
        }
        if (id != kHeader) return {};
        id = r.Byte();
        if (id == kArchiveProperties) return {};  // rare; libarchive reads on
        if (id == kAdditionalStreamsInfo) return {};
        if (id != kMainStreamsInfo || !ReadStreamsInfo(r, info)) return {};
        return Refusal(info);
    }
    return {};
}

}  // namespace wpcheck
