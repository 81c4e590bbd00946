// Archives and compressed files through libarchive, fed wpcheck's own
// reads: zip, tar and its compressions, 7z, cpio, cab, rar, ISO 9660; a
// web archive or a file compressed alone.
#include <algorithm>
#include <memory>
#include <string_view>

#include "wpcheck/container_libraries.h"
#include "wpcheck/container_readers.h"
#include "wpcheck/containers.h"
#include "wpcheck/member_spool.h"
#include "wpcheck/stream_decoder.h"
#include "wpcheck/sevenzip_layout.h"
#include "wpcheck/warc_reader.h"
#include "wpcheck/zip_layout.h"

namespace wpcheck {
namespace {

// The bytes libarchive is fed: the file's own, or, for a gzip or xz
// stream, what wpcheck decodes of them.
struct ArchiveInput {
    const ByteSource* read = nullptr;
    std::uint64_t size = 0;
    std::uint64_t at = 0;
    std::vector<std::uint8_t> piece;
    std::unique_ptr<DecodedStream> decoded;
    std::string failed;  // why libarchive could not open it
};

// Back to the first byte, to be read again by a libarchive of its own.
void Rewind(ArchiveInput& input) {
    input.at = 0;
    if (input.decoded) {
        Codec codec = input.decoded->codec;
        input.decoded = std::make_unique<DecodedStream>();
        StartDecoding(*input.decoded, codec, *input.read, input.size);
    }
}

la_ssize_t ArchiveRead(struct archive*, void* data, const void** buffer) {
    auto& input = *static_cast<ArchiveInput*>(data);
    // Nothing may be thrown through libarchive.
    try {
        input.piece.resize(kPiece);
        std::size_t got = 0;
        if (input.decoded) {
            got = ReadDecoded(*input.decoded, input.piece.data(), kPiece);
            if (got == 0 && !input.decoded->error.empty()) return ARCHIVE_FATAL;
        } else {
            got = input.at < input.size ? (*input.read)(input.at, input.piece.data(), kPiece) : 0;
            input.at += got;
        }
        *buffer = input.piece.data();
        return static_cast<la_ssize_t>(got);
    } catch (...) {
        return ARCHIVE_FATAL;
    }
}

la_int64_t ArchiveSkip(struct archive*, void* data, la_int64_t request) {
    auto& input = *static_cast<ArchiveInput*>(data);
    std::uint64_t step = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<la_int64_t>(request, 0)),
                                                 input.size - std::min(input.at, input.size));
    input.at += step;
    return static_cast<la_int64_t>(step);
}

la_int64_t ArchiveSeek(struct archive*, void* data, la_int64_t offset, int whence) {
    auto& input = *static_cast<ArchiveInput*>(data);
    la_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<la_int64_t>(input.at)
                                                                  : static_cast<la_int64_t>(input.size);
    la_int64_t target = base + offset;
    if (target < 0) return ARCHIVE_FATAL;
    input.at = static_cast<std::uint64_t>(target);
    return target;
}

struct ArchiveFree {
    void operator()(struct archive* archive) const { Lib.archive_read_free(archive); }
};
using ArchiveHandle = std::unique_ptr<struct archive, ArchiveFree>;

// Why reading stopped: the decoder's word first, where it stopped the stream.
std::string ArchiveError(const ArchiveInput& input, struct archive* archive, const char* otherwise) {
    if (input.decoded && !input.decoded->error.empty()) return input.decoded->error;
    const char* text = archive != nullptr ? Lib.archive_error_string(archive) : nullptr;
    return text != nullptr && *text != '\0' ? text : otherwise;
}

// The rest of a decoded stream that reading the archive did not reach (a
// gzip member's trailer, an xz stream's checks), checked once its entries
// are read.
void FinishInput(ArchiveInput& input, ContainerFacts& opened) {
    if (input.decoded && !FinishDecoding(*input.decoded) && opened.error.empty()) opened.error = input.decoded->error;
}

// Reads the formats format names (tar, zip, 7z, rar, cab, cpio, iso9660;
// "raw" for a stream of no format), or all of them where it is empty.
ArchiveHandle StartArchive(ArchiveInput& input, std::string_view format) {
    ArchiveHandle archive(Lib.archive_read_new());
    if (!archive) return archive;
    struct archive* a = archive.get();
    Lib.archive_read_support_filter_all(a);
    bool all = format.empty();
    if (format == "raw") Lib.archive_read_support_format_raw(a);
    if (all || format == "zip") Lib.archive_read_support_format_zip(a);
    if (all || format == "tar") {
        Lib.archive_read_support_format_tar(a);
        Lib.archive_read_support_format_gnutar(a);
    }
    if (all || format == "7z") Lib.archive_read_support_format_7zip(a);
    if (all || format == "cpio") Lib.archive_read_support_format_cpio(a);
    if (all || format == "cab") Lib.archive_read_support_format_cab(a);
    if (all || format == "rar") {
        Lib.archive_read_support_format_rar(a);
        Lib.archive_read_support_format_rar5(a);
    }
    if (all || format == "iso9660") Lib.archive_read_support_format_iso9660(a);
    Lib.archive_read_set_read_callback(archive.get(), ArchiveRead);
    // A decoded stream is read in order only; libarchive passes over by reading.
    if (!input.decoded) {
        Lib.archive_read_set_skip_callback(archive.get(), ArchiveSkip);
        Lib.archive_read_set_seek_callback(archive.get(), ArchiveSeek);
    }
    Lib.archive_read_set_callback_data(archive.get(), &input);
    if (Lib.archive_read_open1(archive.get()) != ARCHIVE_OK) {
        input.failed = ArchiveError(input, archive.get(), "it cannot be read");
        archive.reset();
    }
    return archive;
}

// The name wpcheck gives a format libarchive read; empty for one it has
// no name for.
std::string FormatName(int format) {
    switch (format & ARCHIVE_FORMAT_BASE_MASK) {
        case ARCHIVE_FORMAT_ZIP: return "zip";
        case ARCHIVE_FORMAT_TAR: return "tar";
        case ARCHIVE_FORMAT_7ZIP: return "7z";
        case ARCHIVE_FORMAT_CPIO: return "cpio";
        case ARCHIVE_FORMAT_CAB: return "cab";
        case ARCHIVE_FORMAT_RAR:
        case ARCHIVE_FORMAT_RAR_V5: return "rar";
        case ARCHIVE_FORMAT_ISO9660: return "iso9660";
        default: return {};
    }
}

// The compressions around the format, outermost last, as the names of
// their files end: "tar.gz".
std::string FilterSuffix(struct archive* archive) {
    std::string suffix;
    for (int i = Lib.archive_filter_count(archive) - 1; i >= 0; --i) {
        switch (Lib.archive_filter_code(archive, i)) {
            case ARCHIVE_FILTER_GZIP: suffix += ".gz"; break;
            case ARCHIVE_FILTER_BZIP2: suffix += ".bz2"; break;
            case ARCHIVE_FILTER_XZ: suffix += ".xz"; break;
            case ARCHIVE_FILTER_LZMA: suffix += ".lzma"; break;
            case ARCHIVE_FILTER_ZSTD: suffix += ".zst"; break;
            case ARCHIVE_FILTER_COMPRESS: suffix += ".Z"; break;
            case ARCHIVE_FILTER_LZIP: suffix += ".lz"; break;
            case ARCHIVE_FILTER_NONE: break;
            default: suffix += ".compressed"; break;
        }
    }
    return suffix;
}

Pull ArchiveData(const ArchiveInput& input, struct archive* archive) {
    return [&input, archive](std::uint8_t* into, std::size_t count, std::string& error) -> std::size_t {
        la_ssize_t got = Lib.archive_read_data(archive, into, count);
        if (got < 0) {
            error = ArchiveError(input, archive, "its bytes could not be read");
            return 0;
        }
        return static_cast<std::size_t>(got);
    };
}

std::string EntryName(const char* utf8, const char* raw) {
    const char* name = utf8 != nullptr ? utf8 : raw;
    std::string path = name != nullptr ? name : "";
    // "./LETTERS/T50.WP", as tar keeps a folder packed whole, is LETTERS/T50.WP.
    while (path.starts_with("./")) path.erase(0, 2);
    return path;
}

// What an entry that holds no bytes of its own is, for its record: a hard
// link names the member whose bytes it shares, which has its own record.
// Empty for a file with bytes, and for a folder, which has no record.
std::string WithoutBytes(struct archive_entry* entry) {
    const char* hardlink = Lib.archive_entry_hardlink(entry);
    bool empty = Lib.archive_entry_size_is_set(entry) == 0 || Lib.archive_entry_size(entry) <= 0;
    if (hardlink != nullptr && empty) {
        return "a hard link to " + EntryName(Lib.archive_entry_hardlink_utf8(entry), hardlink);
    }
    switch (Lib.archive_entry_filetype(entry)) {
        case AE_IFREG:
            // cpio keeps a hard link's bytes with the last of its names.
            if (empty && Lib.archive_entry_nlink(entry) > 1) return "a hard link: its bytes are kept under another of its names";
            return {};
        case AE_IFDIR: return {};
        case AE_IFLNK: {
            const char* target = Lib.archive_entry_symlink_utf8(entry);
            if (target == nullptr) target = Lib.archive_entry_symlink(entry);
            return "a symbolic link to " + std::string(target != nullptr ? target : "");
        }
        case AE_IFIFO: return "a FIFO";
        case AE_IFCHR: return "a character device";
        case AE_IFBLK: return "a block device";
        case AE_IFSOCK: return "a socket";
        default: return "an entry of no kind wpcheck knows";
    }
}

// Hands an entry on as a member: a file with its bytes, a link, FIFO or
// device as what it is; a folder not at all.
void TakeEntry(const ArchiveInput& input, struct archive* archive, struct archive_entry* entry, const MemberReading& reading,
               ContainerFacts& opened, const TakeMember& take) {
    std::string kind = WithoutBytes(entry);
    if (kind.empty() && Lib.archive_entry_filetype(entry) != AE_IFREG) return;
    Member member;
    member.name = EntryName(Lib.archive_entry_pathname_utf8(entry), Lib.archive_entry_pathname(entry));
    member.modifiedKnown = Lib.archive_entry_mtime_is_set(entry) != 0;
    member.modified = member.modifiedKnown ? static_cast<std::int64_t>(Lib.archive_entry_mtime(entry)) : 0;
    ++opened.members;
    if (!kind.empty()) {
        member.skipped = kind;
        member.read = [](std::uint64_t, std::uint8_t*, std::size_t) -> std::size_t { return 0; };
        take(member);
        return;
    }
    bool sizeKnown = Lib.archive_entry_size_is_set(entry) != 0;
    member.size = sizeKnown ? static_cast<std::uint64_t>(std::max<la_int64_t>(Lib.archive_entry_size(entry), 0)) : 0;
    TakePulled(member, ArchiveData(input, archive), sizeKnown, reading, take);
}

void ReadEntries(const ArchiveInput& input, struct archive* archive, const MemberReading& reading, ContainerFacts& opened,
                 const TakeMember& take) {
    while (true) {
        struct archive_entry* entry = nullptr;
        int status = Lib.archive_read_next_header(archive, &entry);
        if (status == ARCHIVE_EOF) return;
        if (status == ARCHIVE_FATAL) {
            opened.error = ArchiveError(input, archive, "it cannot be read further");
            return;
        }
        TakeEntry(input, archive, entry, reading, opened, take);
    }
}

// A compressed stream that holds no archive: a web archive, or one file.
// outer names the compression wpcheck decodes itself ("gz"), empty where
// libarchive decodes them all.
void ReadCompressed(ArchiveInput& input, const std::string& outer, const MemberReading& reading, ContainerFacts& opened,
                    const TakeMember& take) {
    ArchiveHandle archive = StartArchive(input, "raw");
    struct archive_entry* entry = nullptr;
    if (!archive) {
        opened.error = input.failed;
        return;
    }
    if (Lib.archive_read_next_header(archive.get(), &entry) != ARCHIVE_OK) {
        opened.error = ArchiveError(input, archive.get(), "it cannot be read");
        return;
    }
    std::string suffix = FilterSuffix(archive.get()) + (outer.empty() ? "" : "." + outer);
    PulledStream stream;
    stream.pull = ArchiveData(input, archive.get());
    stream.held.resize(5);
    std::string error;
    std::size_t got = 0;
    while (got < 5) {
        std::size_t more = stream.pull(stream.held.data() + got, 5 - got, error);
        if (more == 0) break;
        got += more;
    }
    stream.held.resize(got);
    if (std::string_view(reinterpret_cast<const char*>(stream.held.data()), got) == "WARC/") {
        opened.format = "warc" + suffix;
        ReadWarc(stream, reading, opened, take);
        FinishInput(input, opened);
        return;
    }
    // One file, compressed: the member is what it holds.
    opened.format = suffix.empty() ? "compressed" : suffix.substr(1);
    opened.recognised = !suffix.empty();
    Member member;
    member.name = "";
    ++opened.members;
    // What stops the stream stops the file: the member's error is the container's too.
    TakePulled(member, [&](std::uint8_t* into, std::size_t count, std::string& why) {
        std::size_t got = TakeBytes(stream, into, count, why);
        if (opened.error.empty()) opened.error = why;
        return got;
    }, false, reading, take);
    FinishInput(input, opened);
}

// What a zip's or a 7z's own tables say, read before libarchive is let at
// it: false where it is not to be read (opened says why); damage set where
// it is read all the same, as far as its members' own headers lead.
bool ReadTables(const std::string& mark, std::uint64_t size, const ByteSource& read, ContainerFacts& opened,
                std::string& damage) {
    if (mark == "zip") {
        ZipLayout layout = ReadZipLayout(size, read);
        if (!layout.overlap.empty()) {
            opened.overlap = layout.overlap;
            opened.error = "two of its members share bytes (" + layout.overlap + "): it is not read";
            return false;
        }
        // A zip whose end cannot be read (a member far longer than the
        // scratch budget keeps) is not read from its start either.
        if (layout.unread) {
            opened.error = layout.damage;
            return false;
        }
        damage = layout.damage;
    }
    if (mark == "7z") {
        opened.error = SevenZipTooHungry(size, read);
        if (!opened.error.empty()) return false;
    }
    return true;
}

}  // namespace

void ReadArchive(bool compressed, std::uint64_t size, const ByteSource& read, const MemberReading& reading,
                 ContainerFacts& opened, const TakeMember& take) {
    ArchiveInput input;
    input.read = &read;
    input.size = size;
    std::vector<std::uint8_t> first(static_cast<std::size_t>(std::min<std::uint64_t>(size, 0x8010)));
    if (!first.empty()) first.resize(read(0, first.data(), first.size()));
    // A stream compressed has its format told by what it holds; an archive
    // by its mark alone, so that one that cannot be read is the archive it
    // says it is, not some other format libarchive takes its bytes for.
    std::string mark(compressed ? CompressionMark(first.data(), first.size()) : ArchiveMark(first.data(), first.size()));
    opened.format = mark.empty() ? (compressed ? "compressed" : "archive") : mark;
    opened.recognised = !mark.empty();
    if (mark == "gz" || mark == "xz") {
        input.decoded = std::make_unique<DecodedStream>();
        StartDecoding(*input.decoded, mark == "gz" ? Codec::Gzip : Codec::Xz, read, size);
    }
    std::string outer = input.decoded ? mark : std::string();
    std::string tableDamage;
    if (!ReadTables(mark, size, read, opened, tableDamage)) return;
    ArchiveHandle archive = StartArchive(input, compressed ? "" : mark);
    struct archive_entry* entry = nullptr;
    // A compressed stream whose first header is no archive's holds a web
    // archive or a single file.
    int status = archive ? Lib.archive_read_next_header(archive.get(), &entry) : ARCHIVE_FATAL;
    if (status == ARCHIVE_FATAL && compressed) {
        archive.reset();
        Rewind(input);
        ReadCompressed(input, outer, reading, opened, take);
        return;
    }
    if (!archive) {
        opened.error = input.failed;
        return;
    }
    // A format libarchive names and wpcheck does not is an archive still,
    // and made out where a compression around it was.
    if (status == ARCHIVE_FATAL) {
        opened.error = ArchiveError(input, archive.get(), "it cannot be read");
        return;
    }
    std::string format = FormatName(Lib.archive_format(archive.get()));
    std::string suffix = FilterSuffix(archive.get()) + (outer.empty() ? "" : "." + outer);
    opened.format = (format.empty() ? "archive" : format) + suffix;
    opened.recognised = !format.empty() || !suffix.empty();
    if (status != ARCHIVE_EOF) {
        TakeEntry(input, archive.get(), entry, reading, opened, take);
        ReadEntries(input, archive.get(), reading, opened, take);
    }
    FinishInput(input, opened);
    if (opened.error.empty()) opened.error = tableDamage;
}

}  // namespace wpcheck
