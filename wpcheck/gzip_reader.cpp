/*
 * Decodes a gzip stream of one or more members piece by piece, pulling compressed bytes through a
 * callback while zlib checks each trailer. StartGzip must succeed first; ReadGzip then gives bytes
 * until it returns 0, and FinishGzip runs through whatever is left. Position and failure are kept
 * in the GzipReader, so an error once set stops later reads.
 */
#include "wpcheck/gzip_reader.h"

#include <algorithm>
#include <climits>

#include "wpcheck/member_spool.h"

namespace wpcheck {

GzipReader::~GzipReader() {
    if (started) Lib.inflateEnd(&z);
}

bool StartGzip(GzipReader& reader, const ByteSource& read, std::uint64_t size) {
    // Only the address is kept, so the source must outlive the reader.
    reader.read = &read;
    reader.size = size;
    reader.in.resize(kPiece);
    // 16 over the window's 15 bits: a gzip header and trailer around each member.
    if (Lib.inflateInit2_(&reader.z, 15 + 16, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) != Z_OK) {
        reader.error = "zlib cannot be readied";
        return false;
    }
    reader.started = true;
    return true;
}

std::size_t ReadGzip(GzipReader& reader, std::uint8_t* into, std::size_t count) {
    if (!reader.started || reader.ended || !reader.error.empty()) return 0;
    z_stream& z = reader.z;
    z.next_out = into;
    // zlib counts in uInt, so a larger request is cut and the caller gets fewer bytes.
    z.avail_out = static_cast<uInt>(std::min<std::size_t>(count, UINT_MAX));
    uInt wanted = z.avail_out;
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            std::size_t got = reader.at < reader.size
                                  ? (*reader.read)(reader.at, reader.in.data(),
                                                   static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, reader.size - reader.at)))
                                  : 0;
            if (got == 0) {
                // Input that ends between members is a proper end; inside one it is an error.
                if (reader.inMember) {
                    reader.error = "its gzip member " + std::to_string(reader.members) + " is cut short";
                } else {
                    reader.ended = true;
                }
                break;
            }
            reader.at += got;
            z.next_in = reader.in.data();
            z.avail_in = static_cast<uInt>(got);
        }
        if (!reader.inMember) {
            // What follows the last member and begins no other (zeros a
            // tape pads with) is no part of the stream, as gzip takes it.
            if (*z.next_in != 0x1F && reader.members > 0) {
                reader.ended = true;
                break;
            }
            // The reset leaves the input position alone, so a member can begin in mid-piece.
            if (reader.members > 0) Lib.inflateReset(&z);
            reader.inMember = true;
            ++reader.members;
        }
        // Z_BUF_ERROR with no input left only asks for more bytes.
        int status = Lib.inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            reader.inMember = false;
        } else if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0)) {
            reader.error = "its gzip member " + std::to_string(reader.members) + " is damaged: " +
                           (z.msg != nullptr ? z.msg : "it cannot be decoded");
            break;
        }
    }
    // Bytes decoded before a fault are still returned; the next call gives 0.
    return wanted - z.avail_out;
}

bool FinishGzip(GzipReader& reader) {
    std::vector<std::uint8_t> piece(kPiece);
    while (ReadGzip(reader, piece.data(), piece.size()) > 0) {
    }
    return reader.error.empty();
}

}  // namespace wpcheck
