/*
 * Builds archives, compressed streams and disk images as byte vectors for tests. Archive and Gzip
 * let libarchive write through Append into a vector, MadeWithMtools runs the mtools programs on an
 * image file, and the FAT, ZIP, WARC and partition table builders set their bytes by hand. The 7z
 * and xz functions start from a finished archive, alter its header and recompute the checksums
 * that cover it; the 7z ones share NextHeader and WithNextHeader to take a header out and put one
 * back. Failures in libarchive or liblzma throw std::runtime_error, while the mtools functions
 * return empty bytes and fill error.
 */
#include "tests/container_fixtures.h"

#include <archive.h>
#include <archive_entry.h>
#include <lzma.h>

#include <algorithm>
#include <set>
#include <stdexcept>

#include "tests/run_program.h"

namespace container_fixture {
namespace {

// libarchive's write callback; data is the vector whose address archive_write_open was given. It
// must live until Close, because closing still sends buffered bytes here. Returning the full
// length tells libarchive that nothing is left to write again.
la_ssize_t Append(struct archive*, void* data, const void* buffer, size_t length) {
    auto& out = *static_cast<Bytes*>(data);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    out.insert(out.end(), bytes, bytes + length);
    return static_cast<la_ssize_t>(length);
}

// Worse statuses are lower numbers: a warning passes, ARCHIVE_FAILED and ARCHIVE_FATAL throw. The
// text belongs to the archive object, which must therefore still exist.
void Check(int status, struct archive* archive) {
    if (status < ARCHIVE_WARN) throw std::runtime_error(archive_error_string(archive));
}

void PutBytes(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// A regular file's entry and its bytes; no name for a raw stream's.
// linked: the number of its names, where others share its bytes (the same
// inode, as cpio and ISO 9660 tell hard links apart).
void PutMember(struct archive* archive, const std::string& name, const Bytes& data, unsigned linked = 1) {
    struct archive_entry* entry = archive_entry_new();
    if (linked > 1) {
        // The same inode number as PutBytelessEntry gives a hard link, so that the two entries
        // match.
        archive_entry_set_ino(entry, 7);
        archive_entry_set_nlink(entry, linked);
    }
    if (!name.empty()) archive_entry_set_pathname(entry, name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
    archive_entry_set_mtime(entry, 600000000, 0);
    Check(archive_write_header(archive, entry), archive);
    if (!data.empty()) {
        la_ssize_t written = archive_write_data(archive, data.data(), data.size());
        if (written < 0) Check(static_cast<int>(written), archive);
    }
    archive_entry_free(entry);
}

void PutBytelessEntry(struct archive* archive, const Entry& member) {
    struct archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, 0);
    archive_entry_set_mtime(entry, 600000000, 0);
    switch (member.type) {
        case EntryType::File: break;
        case EntryType::HardLink:
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, member.target.c_str());
            archive_entry_set_ino(entry, 7);
            archive_entry_set_nlink(entry, 2);
            break;
        case EntryType::SymbolicLink:
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, member.target.c_str());
            break;
        case EntryType::Fifo: archive_entry_set_filetype(entry, AE_IFIFO); break;
        case EntryType::CharacterDevice:
            archive_entry_set_filetype(entry, AE_IFCHR);
            archive_entry_set_rdev(entry, 0x0103);
            break;
    }
    Check(archive_write_header(archive, entry), archive);
    archive_entry_free(entry);
}

void Close(struct archive* archive) {
    // Flushes what is buffered and writes the format's closing records, so the caller's vector is
    // complete only after this. The status is checked before the archive is freed, since the error
    // text is read from it.
    Check(archive_write_close(archive), archive);
    archive_write_free(archive);
}

}  // namespace

Bytes Archive(Kind kind, const std::vector<Entry>& entries) {
    Bytes out;
    // The order is libarchive's: format, filters and block sizes first, then open, then the
    // entries.
    struct archive* archive = archive_write_new();
    switch (kind) {
        case Kind::Zip: archive_write_set_format_zip(archive); break;
        case Kind::Tar: archive_write_set_format_pax_restricted(archive); break;
        case Kind::TarGz:
            archive_write_set_format_pax_restricted(archive);
            archive_write_add_filter_gzip(archive);
            // The gzip trailer last, as gzip writes it, not padded out.
            archive_write_set_bytes_in_last_block(archive, 1);
            break;
        case Kind::TarXz:
            archive_write_set_format_pax_restricted(archive);
            archive_write_add_filter_xz(archive);
            archive_write_set_bytes_in_last_block(archive, 1);
            break;
        case Kind::SevenZip: archive_write_set_format_7zip(archive); break;
        case Kind::SevenZipLzma2:
            archive_write_set_format_7zip(archive);
            archive_write_set_format_option(archive, "7zip", "compression", "lzma2");
            break;
        case Kind::Iso: archive_write_set_format_iso9660(archive); break;
        case Kind::Cpio: archive_write_set_format_cpio_newc(archive); break;
    }
    // Whole blocks of 512 bytes, not the default 10 KiB.
    archive_write_set_bytes_per_block(archive, 512);
    Check(archive_write_open(archive, &out, nullptr, Append, nullptr), archive);
    std::set<std::string> folders;
    for (const Entry& member : entries) {
        // ISO 9660 wants each folder its own entry.
        for (std::size_t slash = member.name.find('/'); slash != std::string::npos; slash = member.name.find('/', slash + 1)) {
            // For a/b/c.wp this gives a and then a/b, parents ahead of their children. The set
            // holds for all members, so a second file in a/b adds no folder entry.
            std::string folder = member.name.substr(0, slash);
            if (!folders.insert(folder).second) continue;
            struct archive_entry* entry = archive_entry_new();
            archive_entry_set_pathname(entry, folder.c_str());
            archive_entry_set_filetype(entry, AE_IFDIR);
            archive_entry_set_perm(entry, 0755);
            archive_entry_set_size(entry, 0);
            archive_entry_set_mtime(entry, 600000000, 0);
            Check(archive_write_header(archive, entry), archive);
            archive_entry_free(entry);
        }
        if (member.type == EntryType::File) {
            // The target's header goes out before a later link is reached, so the whole list is
            // searched now to give it the right link count from the start.
            bool linked = std::any_of(entries.begin(), entries.end(), [&](const Entry& other) {
                return other.type == EntryType::HardLink && other.target == member.name;
            });
            PutMember(archive, member.name, member.data, linked ? 2 : 1);
        } else {
            PutBytelessEntry(archive, member);
        }
    }
    Close(archive);
    return out;
}

Bytes Gzip(const Bytes& bytes) {
    Bytes out;
    struct archive* archive = archive_write_new();
    archive_write_set_format_raw(archive);
    archive_write_add_filter_gzip(archive);
    // Without this the last block would be filled up with zeros, which in Warc would lie between
    // one record and the next.
    archive_write_set_bytes_in_last_block(archive, 1);
    Check(archive_write_open(archive, &out, nullptr, Append, nullptr), archive);
    PutMember(archive, "", bytes);
    Close(archive);
    return out;
}

Bytes HttpResponse(const Bytes& payload) {
    Bytes block;
    PutBytes(block, "HTTP/1.0 200 OK\r\nContent-Type: application/vnd.wordperfect\r\nContent-Length: " +
                        std::to_string(payload.size()) + "\r\n\r\n");
    block.insert(block.end(), payload.begin(), payload.end());
    return block;
}

Bytes Warc(const std::vector<WarcRecord>& records, bool gzipped) {
    Bytes out;
    int number = 0;
    for (const WarcRecord& record : records) {
        Bytes one;
        PutBytes(one, "WARC/1.0\r\nWARC-Type: " + record.type + "\r\n");
        // Adding the counter to a twelve-digit base keeps the last group of the UUID at twelve
        // digits: the first record ends in 100000000001, the second in 100000000002.
        PutBytes(one, "WARC-Record-ID: <urn:uuid:00000000-0000-4000-8000-" + std::to_string(100000000000 + ++number) + ">\r\n");
        PutBytes(one, "WARC-Date: 1999-01-01T00:00:00Z\r\n");
        if (!record.targetUri.empty()) PutBytes(one, "WARC-Target-URI: " + record.targetUri + "\r\n");
        if (!record.contentType.empty()) PutBytes(one, "Content-Type: " + record.contentType + "\r\n");
        PutBytes(one, "Content-Length: " + std::to_string(record.block.size()) + "\r\n\r\n");
        one.insert(one.end(), record.block.begin(), record.block.end());
        PutBytes(one, "\r\n\r\n");
        // Each record becomes a gzip member of its own, so a reader can start at any record
        // without unpacking those before it.
        if (gzipped) one = Gzip(one);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

namespace {

// The image at path formatted by mformat with its arguments, then the files
// copied in, folders made as needed, and those named in deleted deleted.
Bytes MadeWithMtools(const std::string& folder, const std::string& path, std::vector<std::string> format,
                     const std::vector<Entry>& files, const std::vector<std::string>& deleted, std::string& error) {
    // Runs one mtools program on the image that -i names and tells whether it succeeded. Only the
    // first failure is kept in error, and text already there on entry is left alone. The steps
    // below give up with empty bytes as soon as one fails.
    auto tool = [&](const std::string& name, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"-i", path});
        testing_support::RunResult run = testing_support::Run("/usr/bin/" + name, arguments, folder);
        if (run.exitCode != 0 && error.empty()) error = name + ": " + run.err;
        return run.exitCode == 0;
    };
    // mtools reads a configuration of the user's own unless told otherwise.
    testing_support::WriteFile(folder + "/mtoolsrc", fixture::TextBytes("mtools_skip_check=1\n"));
    ::setenv("MTOOLSRC", (folder + "/mtoolsrc").c_str(), 1);
    if (!tool("mformat", std::move(format))) return {};
    std::set<std::string> folders;
    for (const Entry& file : files) {
        for (std::size_t slash = file.name.find('/'); slash != std::string::npos; slash = file.name.find('/', slash + 1)) {
            std::string sub = file.name.substr(0, slash);
            // insert reports true only the first time, so mmd runs once for a folder however many
            // files lie in it.
            if (folders.insert(sub).second && !tool("mmd", {"::" + sub})) return {};
        }
        std::string local = folder + "/member.bin";
        testing_support::WriteFile(local, file.data);
        if (!tool("mcopy", {local, "::" + file.name})) return {};
    }
    // Deletion comes after all copying, so that no later file can take the clusters it frees and
    // the deleted files' bytes are still in the image.
    for (const std::string& name : deleted) {
        if (!tool("mdel", {"::" + name})) return {};
    }
    return testing_support::ReadFile(path);
}

}  // namespace

Bytes Floppy(const std::string& folder, const std::vector<Entry>& files, const std::vector<std::string>& deleted,
             std::string& error) {
    return MadeWithMtools(folder, folder + "/floppy.img", {"-C", "-f", "1440", "-v", "FLOPPY", "::"}, files, deleted, error);
}

Bytes FormattedAgain(const std::string& folder, const Bytes& image, const std::vector<Entry>& files, std::string& error) {
    std::string path = folder + "/again.img";
    testing_support::WriteFile(path, image);
    // Without -C, into the image as it is: its boot sector, FATs and root
    // folder are written anew, its clusters left.
    return MadeWithMtools(folder, path, {"-f", "1440", "-v", "AGAIN", "::"}, files, {}, error);
}

namespace {

constexpr std::size_t kSector = 512;
constexpr std::uint16_t kEndOfChain = 0xFFF;

// zip's CRC-32: the reflected polynomial EDB88320, bit by bit.
std::uint32_t Crc32(const Bytes& bytes) {
    // Starting from all ones and inverting at the end belong to this CRC's definition; an empty
    // input gives 0.
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from 0 makes a mask of all ones or all zeros, so the polynomial
        // is applied only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// Least significant byte first, over bytes that must exist already: 2880, which is B40 hex, is
// stored as 40 0B. count may be at most 4, as value has only 32 bits to shift.
void PutLe(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A FAT12 entry: twelve bits, two to three bytes.
void PutFat12(Bytes& fat, std::uint16_t cluster, std::uint16_t value) {
    // Two clusters share three bytes, the middle one split between them. Links 003 for cluster 2
    // and FFF for cluster 3 fill bytes 3 to 5 with 03 F0 FF. The neighbour's half of the middle
    // byte is kept, so entries can be set in any order and set again.
    std::size_t at = cluster * 3u / 2u;
    if (cluster % 2 == 0) {
        fat[at] = static_cast<std::uint8_t>(value);
        fat[at + 1] = static_cast<std::uint8_t>((fat[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
        fat[at] = static_cast<std::uint8_t>((fat[at] & 0x0F) | ((value & 0x0F) << 4));
        fat[at + 1] = static_cast<std::uint8_t>(value >> 4);
    }
}

// A folder's entry: the name in its 8 and 3 characters, the attributes, a
// date (2001-02-03), the first cluster and the size.
void PutEntry(Bytes& image, std::size_t at, const FatEntry& entry) {
    std::string name = entry.name;
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Both names consist of dots and would otherwise be split at the first one, leaving an empty
    // base.
    if (name == "." || name == "..") base = name, extension.clear();
    base.resize(8, ' ');
    extension.resize(3, ' ');
    std::copy(base.begin(), base.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
    std::copy(extension.begin(), extension.end(), image.begin() + static_cast<std::ptrdiff_t>(at + 8));
    image[at + 11] = entry.folder ? 0x10 : 0x20;
    // The year since 1980 in the top seven bits, then four for the month and five for the day: 21,
    // 2 and 3 give 2A43 hex.
    PutLe(image, at + 24, ((2001 - 1980) << 9) | (2 << 5) | 3, 2);
    PutLe(image, at + 26, entry.cluster, 2);
    PutLe(image, at + 28, entry.folder ? 0 : entry.size, 4);
}

}  // namespace

Bytes FatFloppy(const FatLayout& layout) {
    // 2,880 sectors: the boot sector, two FATs of 9, a root folder of 224
    // entries (14 sectors), then the clusters of one sector from cluster 2.
    Bytes image(2880 * kSector, 0);
    const std::uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    std::copy(jump, jump + 3, image.begin());
    std::string oem = "WPCHECK ";
    std::copy(oem.begin(), oem.end(), image.begin() + 3);
    PutLe(image, 11, kSector, 2);  // bytes a sector
    image[13] = 1;                 // sectors a cluster
    PutLe(image, 14, 1, 2);        // reserved sectors
    image[16] = 2;                 // FATs
    PutLe(image, 17, 224, 2);      // root entries
    PutLe(image, 19, 2880, 2);     // sectors
    image[21] = 0xF0;              // media
    PutLe(image, 22, 9, 2);        // sectors a FAT
    PutLe(image, 24, 18, 2);       // sectors a track
    PutLe(image, 26, 2, 2);        // heads
    image[38] = 0x29;
    PutLe(image, 39, 0x12345678, 4);
    std::string label = "NO NAME    FAT12   ";
    std::copy(label.begin(), label.end(), image.begin() + 43);
    image[510] = 0x55;
    image[511] = 0xAA;
    Bytes fat(9 * kSector, 0);
    PutFat12(fat, 0, 0xFF0);
    PutFat12(fat, 1, kEndOfChain);
    auto used = [&](std::uint16_t cluster) {
        auto given = layout.next.find(cluster);
        PutFat12(fat, cluster, given != layout.next.end() ? given->second : kEndOfChain);
    };
    // Cluster numbers start at 2, and 33 sectors come before the first: 1 + 2 * 9 + 14. Cluster 2
    // thus lies at byte 16896 and cluster 5 at 18432.
    auto clusterAt = [](std::uint16_t cluster) { return (33 + static_cast<std::size_t>(cluster) - 2) * kSector; };
    // An entry takes 32 bytes, so 224 of them fill the root's 14 sectors; one more would land in
    // cluster 2.
    for (std::size_t i = 0; i < layout.root.size(); ++i) PutEntry(image, 19 * kSector + 32 * i, layout.root[i]);
    for (const auto& [cluster, entries] : layout.folders) {
        used(cluster);
        for (std::size_t i = 0; i < entries.size(); ++i) PutEntry(image, clusterAt(cluster) + 32 * i, entries[i]);
    }
    for (const auto& [cluster, bytes] : layout.data) {
        used(cluster);
        // Copied in one run from the cluster's own sector. Bytes past 512 fall into the clusters
        // that follow, but the FAT links those only if layout.next does.
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(clusterAt(cluster)));
    }
    // Links are written as given, for clusters without data or folder too, so a layout can
    // describe chains that loop or lead into unused clusters.
    for (const auto& [cluster, next] : layout.next) PutFat12(fat, cluster, next);
    for (std::size_t copy = 0; copy < 2; ++copy) {
        std::copy(fat.begin(), fat.end(), image.begin() + static_cast<std::ptrdiff_t>((1 + 9 * copy) * kSector));
    }
    return image;
}

Bytes XzClaimingDictionary(const Bytes& xz, std::uint8_t dictionaryCode) {
    // The stream header's 12 bytes, then the block header: its size, its
    // flags (one filter, no sizes), the filter LZMA2 (21 hex) with one
    // byte of properties, the dictionary's; padding, then its CRC-32.
    constexpr std::size_t kBlock = 12;
    // The size byte 2 stands for (2 + 1) * 4 = 12 bytes, which puts the CRC 8 bytes into the block
    // header. Any other shape is refused, since the fixed positions below would then hit other
    // fields.
    if (xz.size() < kBlock + 12 || xz[kBlock] != 2 || xz[kBlock + 1] != 0 || xz[kBlock + 2] != 0x21 || xz[kBlock + 3] != 1) {
        throw std::runtime_error("the xz encoder wrote a block header of another shape");
    }
    Bytes claimed = xz;
    // Only the claim changes; the LZMA2 data stays as it was packed. The CRC is made anew because
    // a decoder would otherwise reject the header before it came to the dictionary size.
    claimed[kBlock + 4] = dictionaryCode;
    PutLe(claimed, kBlock + 8, Crc32(Bytes(claimed.begin() + kBlock, claimed.begin() + kBlock + 8)), 4);
    return claimed;
}

namespace {

// A 7z's signature header: its next header's offset (from byte 32), size
// and CRC, and the CRC of those 20 bytes.
constexpr std::size_t kNextHeaderAt = 12;

std::uint64_t U64At(const Bytes& bytes, std::size_t at) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The archive with header as its next header, placed behind all else.
Bytes WithNextHeader(const Bytes& archive, const Bytes& header) {
    // Everything up to the old next header is kept, so packed streams stay at their offsets; the
    // old header and whatever lies behind it are dropped.
    Bytes out(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(32 + U64At(archive, kNextHeaderAt)));
    std::uint64_t offset = out.size() - 32;
    out.insert(out.end(), header.begin(), header.end());
    for (int i = 0; i < 8; ++i) {
        out[kNextHeaderAt + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(offset >> (8 * i));
        out[20 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::uint64_t{header.size()} >> (8 * i));
    }
    PutLe(out, 28, Crc32(header), 4);
    // This CRC covers bytes 12 to 31, the next header's own CRC among them, so it must be computed
    // last.
    PutLe(out, 8, Crc32(Bytes(out.begin() + 12, out.begin() + 32)), 4);
    return out;
}

Bytes NextHeader(const Bytes& archive) {
    auto at = static_cast<std::ptrdiff_t>(32 + U64At(archive, kNextHeaderAt));
    return Bytes(archive.begin() + at, archive.begin() + at + static_cast<std::ptrdiff_t>(U64At(archive, 20)));
}

}  // namespace

Bytes SevenZipWithPlainHeader(const Bytes& archive) {
    // The encoded header as libarchive writes it: its packed stream's place
    // and size, one folder of one LZMA2 coder, the header's size.
    Bytes encoded = NextHeader(archive);
    if (!encoded.empty() && encoded[0] == 0x01) return archive;  // written plain already
    const Bytes shape = {0x17, 0x06};
    // What follows steps through a fixed sequence of fields, so a header that departs from it is
    // refused rather than misread.
    if (encoded.size() < 16 || !std::equal(shape.begin(), shape.end(), encoded.begin())) {
        throw std::runtime_error("libarchive wrote a 7z header of another shape");
    }
    // 7z's numbers: as many bytes follow the first as it has leading ones.
    auto number = [&](std::size_t& at) {
        // For 81 2C the first byte has one leading one, so one byte follows: 2C gives the low bits
        // and the last six bits of 81 give 1 * 256, together 300. at is left behind the number.
        std::uint8_t first = encoded[at++];
        int extra = 0;
        while (extra < 8 && (first & (0x80 >> extra)) != 0) ++extra;
        std::uint64_t value = 0;
        for (int i = 0; i < extra; ++i) value |= std::uint64_t{encoded[at++]} << (8 * i);
        if (extra < 8) value |= std::uint64_t(first & ((0x80 >> extra) - 1)) << (8 * extra);
        return value;
    };
    std::size_t at = 2;
    std::uint64_t packAt = number(at);
    at += 2;  // one pack stream, kSize
    std::uint64_t packSize = number(at);
    const Bytes coder = {0x00, 0x07, 0x0B, 0x01, 0x00, 0x01, 0x21, 0x21, 0x01};
    if (!std::equal(coder.begin(), coder.end(), encoded.begin() + static_cast<std::ptrdiff_t>(at))) {
        throw std::runtime_error("libarchive wrote a 7z header coder of another shape");
    }
    at += coder.size();
    lzma_options_lzma options{};
    std::uint8_t code = encoded[at++];
    // An even code gives a power of two, the odd one after it half as much again: 24 is 2 << 23,
    // or 16 MiB, and 25 is 3 << 23, or 24 MiB.
    options.dict_size = static_cast<std::uint32_t>(2 | (code & 1)) << (code / 2 + 11);
    at += 1;  // kCodersUnpackSize
    std::uint64_t unpackSize = number(at);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes header(unpackSize);
    std::size_t in = 0, out = 0;
    if (lzma_raw_buffer_decode(filters, nullptr, archive.data() + 32 + packAt, &in, packSize, header.data(), &out,
                               header.size()) != LZMA_OK ||
        out != header.size()) {
        throw std::runtime_error("the 7z header does not decode");
    }
    // The packed header remains in the archive as bytes that nothing points to; the plain one goes
    // behind it.
    return WithNextHeader(archive, header);
}

Bytes SevenZipWithEncodedHeader(const Bytes& archive) {
    Bytes header = NextHeader(archive);
    if (header.empty() || header[0] != 0x01) throw std::runtime_error("the 7z header is not plain");
    lzma_options_lzma options{};
    if (lzma_lzma_preset(&options, 1)) throw std::runtime_error("no LZMA2 preset");
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    Bytes packed(header.size() + 1024);
    std::size_t packedSize = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, header.data(), header.size(), packed.data(), &packedSize, packed.size()) !=
        LZMA_OK) {
        throw std::runtime_error("the 7z header does not encode");
    }
    packed.resize(packedSize);
    // 7z's numbers, in as many bytes as they need.
    auto number = [](Bytes& out, std::uint64_t value) {
        // The reverse of the reader in SevenZipWithPlainHeader: 300 needs one extra byte, so the
        // first is 80 hex with 300 >> 8 = 1 added, giving 81, and 2C follows. A value below 128 is
        // its own single byte.
        int extra = 0;
        while (extra < 8 && value >= (std::uint64_t{1} << (7 * (extra + 1)))) ++extra;
        std::uint8_t first = static_cast<std::uint8_t>(0xFF00 >> extra);
        if (extra < 8) first |= static_cast<std::uint8_t>(value >> (8 * extra));
        out.push_back(first);
        for (int i = 0; i < extra; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // The packed header takes the place of the plain one, so its stream begins at the old next
    // header's offset.
    std::uint64_t packAt = U64At(archive, kNextHeaderAt);
    // The LZMA2 dictionary code of the preset's dictionary (1 MiB: 18).
    std::uint8_t code = 0;
    while ((std::uint64_t{2 | (code & 1u)} << (code / 2 + 11)) < options.dict_size) ++code;
    Bytes encoded = {0x17, 0x06};
    number(encoded, packAt);
    encoded.insert(encoded.end(), {0x01, 0x09});
    number(encoded, packed.size());
    encoded.insert(encoded.end(), {0x00, 0x07, 0x0B, 0x01, 0x00, 0x01, 0x21, 0x21, 0x01, code, 0x0C});
    number(encoded, header.size());
    encoded.insert(encoded.end(), {0x0A, 0x01, 0, 0, 0, 0, 0x00, 0x00});
    // The four zeros that begin six bytes before the end were left for the CRC, which is that of
    // the unpacked header.
    PutLe(encoded, encoded.size() - 6, Crc32(header), 4);
    Bytes front(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(32 + packAt));
    front.insert(front.end(), packed.begin(), packed.end());
    for (int i = 0; i < 8; ++i) front[kNextHeaderAt + static_cast<std::size_t>(i)] = 0;  // placed anew behind
    // WithNextHeader cuts the archive at this offset, so it must point behind the packed header or
    // that would be cut off.
    PutLe(front, kNextHeaderAt, static_cast<std::uint32_t>(front.size() - 32), 4);
    return WithNextHeader(front, encoded);
}

Bytes SevenZipClaimingDictionary(const Bytes& archive, std::uint8_t dictionaryCode) {
    Bytes header = NextHeader(archive);
    // An LZMA2 coder: its flags (one byte of ID, with properties), the ID
    // 21 hex, one byte of properties: the dictionary's.
    const Bytes coder = {0x21, 0x21, 0x01};
    bool found = false;
    for (auto at = std::search(header.begin(), header.end(), coder.begin(), coder.end()); at != header.end();
         at = std::search(at + 1, header.end(), coder.begin(), coder.end())) {
        // The byte right behind the three matched is the dictionary's code, and it is changed in
        // each coder found. In an encoded header the match is the coder of the header itself, so a
        // caller who means the members' dictionaries needs SevenZipWithPlainHeader first.
        at[3] = dictionaryCode;
        found = true;
    }
    if (!found) throw std::runtime_error("the 7z header has no LZMA2 coder");
    return WithNextHeader(archive, header);
}

Bytes StoredZip(const std::vector<Entry>& entries, bool quoting) {
    auto header = [](const Entry& entry, const Bytes& data) {
        auto size = static_cast<std::uint32_t>(data.size());
        Bytes local(30 + entry.name.size(), 0);
        PutLe(local, 0, 0x04034B50, 4);
        PutLe(local, 4, 20, 2);                // version needed
        PutLe(local, 14, Crc32(data), 4);
        PutLe(local, 18, size, 4);             // compressed size
        PutLe(local, 22, size, 4);             // uncompressed size
        PutLe(local, 26, static_cast<std::uint32_t>(entry.name.size()), 2);
        std::copy(entry.name.begin(), entry.name.end(), local.begin() + 30);
        return local;
    };
    // Built from the last member back: with quoting, a member's bytes are
    // the next member's header and bytes, then its own data.
    std::vector<Bytes> pieces(entries.size());
    std::vector<std::uint32_t> sizes(entries.size());
    std::vector<std::uint32_t> crcs(entries.size());
    Bytes following;
    for (std::size_t i = entries.size(); i-- > 0;) {
        // With quoting, members A and B with one-letter names and 10 and 5 bytes of data give B a
        // piece of 31 + 5 = 36 bytes. A's data then becomes 36 + 10 = 46 bytes, and its size and
        // CRC cover them all.
        Bytes data = quoting ? fixture::Concat(following, entries[i].data) : entries[i].data;
        sizes[i] = static_cast<std::uint32_t>(data.size());
        pieces[i] = fixture::Concat(header(entries[i], data), data);
        crcs[i] = Crc32(data);
        following = pieces[i];
    }
    // Quoted, each header lies just behind the one before it.
    Bytes zip = quoting ? pieces[0] : Bytes{};
    std::vector<std::uint32_t> offsets;
    std::size_t quoted = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // In that example B's offset is 31, inside A's data; unquoted it is 41, behind A's whole
        // piece. When quoting, the first piece already holds the others, so nothing is appended,
        // and at least one entry is needed.
        offsets.push_back(static_cast<std::uint32_t>(quoting ? quoted : zip.size()));
        quoted += 30 + entries[i].name.size();
        if (!quoting) zip = fixture::Concat(zip, pieces[i]);
    }
    // Taken before the directory is appended: the end record needs this offset, and subtracts it
    // from the final length to get the directory's size.
    std::uint32_t directoryAt = static_cast<std::uint32_t>(zip.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Bytes central(46 + entries[i].name.size(), 0);
        PutLe(central, 0, 0x02014B50, 4);
        PutLe(central, 4, 20, 2);   // version made by
        PutLe(central, 6, 20, 2);   // version needed
        PutLe(central, 16, crcs[i], 4);
        PutLe(central, 20, sizes[i], 4);
        PutLe(central, 24, sizes[i], 4);
        PutLe(central, 28, static_cast<std::uint32_t>(entries[i].name.size()), 2);
        PutLe(central, 42, offsets[i], 4);
        std::copy(entries[i].name.begin(), entries[i].name.end(), central.begin() + 46);
        zip = fixture::Concat(zip, central);
    }
    Bytes end(22, 0);
    PutLe(end, 0, 0x06054B50, 4);
    PutLe(end, 8, static_cast<std::uint32_t>(entries.size()), 2);
    PutLe(end, 10, static_cast<std::uint32_t>(entries.size()), 2);
    PutLe(end, 12, static_cast<std::uint32_t>(zip.size() - directoryAt), 4);
    PutLe(end, 16, directoryAt, 4);
    return fixture::Concat(zip, end);
}

Bytes BehindPartitionTable(const Bytes& volume, std::uint32_t firstSector, std::uint32_t sectors) {
    // The volume lies at sector 63, byte 32256, whatever firstSector says. That number goes into
    // the table as given, so only 63 describes the disk truly, and other values make a table that
    // points elsewhere.
    constexpr std::size_t kFirstSector = 63;
    Bytes disk(kFirstSector * 512, 0);
    std::size_t entry = 446;
    // 0 asks for the volume's own size: 1,474,560 bytes give 2880 sectors.
    if (sectors == 0) sectors = static_cast<std::uint32_t>(volume.size() / 512);
    disk[entry + 0] = 0x80;  // active
    disk[entry + 4] = 0x01;  // FAT12
    for (int i = 0; i < 4; ++i) disk[entry + 8 + i] = static_cast<std::uint8_t>(firstSector >> (8 * i));
    for (int i = 0; i < 4; ++i) disk[entry + 12 + i] = static_cast<std::uint8_t>(sectors >> (8 * i));
    // Cylinder, head and sector fields as large disks leave them.
    disk[entry + 1] = 1;
    disk[entry + 2] = 1;
    disk[entry + 5] = 0xFE;
    disk[entry + 6] = 0xFF;
    disk[entry + 7] = 0xFF;
    disk[510] = 0x55;
    disk[511] = 0xAA;
    return fixture::Concat(disk, volume);
}

}  // namespace container_fixture
