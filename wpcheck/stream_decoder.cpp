/*
 * Decodes a gzip or xz stream piece by piece into the caller's buffer. StartDecoding has to come
 * first and readies the one decoder the codec names; ReadDecoded then picks the matching reader,
 * and both readers draw compressed bytes through Refill. Input not yet used stays in stream.in
 * between calls, with the decoder's next_in and avail_in marking it. Once ended or error is set,
 * further reads give 0, which FinishDecoding relies on to run the stream out.
 */
#include "wpcheck/stream_decoder.h"

#include <algorithm>
#include <climits>

#include "wpcheck/member_spool.h"

namespace wpcheck {
namespace {

// The next compressed bytes into in, where all held are used; false at the
// stream's end.
bool Refill(DecodedStream& stream, const std::uint8_t*& next, std::size_t& held) {
    // The decoder still points into stream.in here, so a read now would overwrite input it has not
    // used.
    if (held > 0) return true;
    std::size_t got = stream.at < stream.size
                          ? (*stream.read)(stream.at, stream.in.data(),
                                           static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, stream.size - stream.at)))
                          : 0;
    stream.at += got;
    next = stream.in.data();
    held = got;
    return got > 0;
}

std::size_t ReadGzip(DecodedStream& stream, std::uint8_t* into, std::size_t count) {
    z_stream& z = stream.z;
    z.next_out = into;
    // zlib counts output in a uInt, so a larger request is cut down and the caller gets fewer
    // bytes than asked.
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
    uInt wanted = z.avail_out;
    while (z.avail_out > 0) {
        const std::uint8_t* next = z.next_in;
        std::size_t held = z.avail_in;
        if (!Refill(stream, next, held)) {
            if (stream.inMember) {
                stream.error = "its gzip member " + std::to_string(stream.members) + " is cut short";
            } else {
                stream.ended = true;
            }
            break;
        }
        z.next_in = const_cast<Bytef*>(next);
        z.avail_in = static_cast<uInt>(held);
        if (!stream.inMember) {
            // What follows the last member and begins no other (zeros a
            // tape pads with) is no part of the stream, as gzip takes it.
            if (*z.next_in != 0x1F && stream.members > 0) {
                stream.ended = true;
                break;
            }
            // inflate stays at its end state until it is reset. The reset leaves next_in and
            // avail_in alone, so input already held behind the last trailer is used for this
            // member.
            if (stream.members > 0) Lib.inflateReset(&z);
            stream.inMember = true;
            ++stream.members;
        }
        int status = Lib.inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            // The loop goes on from here, so one call can fill the buffer from several members,
            // and an empty member gives no 0 that would look like the stream's end.
            stream.inMember = false;
        } else if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0)) {
            stream.error = "its gzip member " + std::to_string(stream.members) + " is damaged: " +
                           (z.msg != nullptr ? z.msg : "it cannot be decoded");
            break;
        }
    }
    // Bytes decoded before a fault are still handed out; the next call then gives 0.
    return wanted - z.avail_out;
}

std::string XzFault(lzma_ret status) {
    switch (status) {
        case LZMA_MEMLIMIT_ERROR:
            return "its xz stream needs more than " + std::to_string(kDecoderMemory >> 20) +
                   " MiB of memory to decode (its dictionary), more than wpcheck gives a decoder";
        case LZMA_BUF_ERROR: return "its xz stream is cut short";
        case LZMA_FORMAT_ERROR: return "it is no xz stream";
        case LZMA_OPTIONS_ERROR: return "its xz stream asks for what liblzma does not decode";
        case LZMA_MEM_ERROR: return "out of memory";
        default: return "its xz stream is damaged";
    }
}

std::size_t ReadXz(DecodedStream& stream, std::uint8_t* into, std::size_t count) {
    lzma_stream& x = stream.x;
    x.next_out = into;
    x.avail_out = count;
    while (x.avail_out > 0) {
        const std::uint8_t* next = x.next_in;
        std::size_t held = x.avail_in;
        bool more = Refill(stream, next, held);
        x.next_in = next;
        x.avail_in = held;
        // With LZMA_CONCATENATED, liblzma reports LZMA_STREAM_END only after LZMA_FINISH, since
        // another stream could follow. Where input runs out inside a stream, calls without
        // progress end in LZMA_BUF_ERROR, so the loop cannot spin.
        lzma_ret status = Lib.lzma_code(&x, more ? LZMA_RUN : LZMA_FINISH);
        if (status == LZMA_STREAM_END) {
            stream.ended = true;
            break;
        }
        if (status != LZMA_OK) {
            stream.error = XzFault(status);
            break;
        }
    }
    return count - x.avail_out;
}

}  // namespace

DecodedStream::~DecodedStream() {
    if (!started) return;
    if (codec == Codec::Gzip) {
        Lib.inflateEnd(&z);
    } else {
        Lib.lzma_end(&x);
    }
}

bool StartDecoding(DecodedStream& stream, Codec codec, const ByteSource& read, std::uint64_t size) {
    stream.codec = codec;
    // Only the address is kept, so read has to outlive the decoding.
    stream.read = &read;
    stream.size = size;
    stream.in.resize(kPiece);
    bool ready = false;
    if (codec == Codec::Gzip) {
        // 16 over the window's 15 bits: a gzip header and trailer around each member.
        ready = Lib.inflateInit2_(&stream.z, 15 + 16, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK;
    } else {
        // Streams one after another, as xz writes and reads them.
        ready = Lib.lzma_stream_decoder(&stream.x, kDecoderMemory, LZMA_CONCATENATED) == LZMA_OK;
    }
    if (!ready) {
        stream.error = "its decoder cannot be readied";
        return false;
    }
    stream.started = true;
    return true;
}

std::size_t ReadDecoded(DecodedStream& stream, std::uint8_t* into, std::size_t count) {
    if (!stream.started || stream.ended || !stream.error.empty() || count == 0) return 0;
    return stream.codec == Codec::Gzip ? ReadGzip(stream, into, count) : ReadXz(stream, into, count);
}

bool FinishDecoding(DecodedStream& stream) {
    std::vector<std::uint8_t> piece(kPiece);
    // For a buffer that is not empty, 0 comes only at the end or at a fault, so short pieces do
    // not stop this loop.
    while (ReadDecoded(stream, piece.data(), piece.size()) > 0) {
    }
    return stream.error.empty();
}

}  // namespace wpcheck
