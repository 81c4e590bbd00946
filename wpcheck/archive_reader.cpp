// Archives and compressed files through libarchive, fed wpcheck's own
// reads: zip, tar and its compressions, 7z, cpio, cab, rar, ISO 9660; a
// web archive or a file compressed alone.
#include <algorithm>
#include <memory>
#include <string_view>

#include "wpcheck/container_libraries.h"
#include "wpcheck/container_readers.h"
#include "wpcheck/member_spool.h"
#include "wpcheck/warc_reader.h"

namespace wpcheck {
namespace {

struct ArchiveInput {
    const ByteSource* read = nullptr;
    std::uint64_t size = 0;
    std::uint64_t at = 0;
    std::vector<std::uint8_t> piece;
};

la_ssize_t ArchiveRead(struct archive*, void* data, const void** buffer) {
    auto& input = *static_cast<ArchiveInput*>(data);
    // Nothing may be thrown through libarchive.
    try {
        input.piece.resize(kPiece);
        std::size_t got = input.at < input.size ? (*input.read)(input.at, input.piece.data(), kPiece) : 0;
        input.at += got;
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

std::string ArchiveError(struct archive* archive, const char* otherwise) {
    const char* text = Lib.archive_error_string(archive);
    return text != nullptr && *text != '\0' ? text : otherwise;
}

ArchiveHandle StartArchive(ArchiveInput& input, bool raw) {
    ArchiveHandle archive(Lib.archive_read_new());
    if (!archive) return archive;
    Lib.archive_read_support_filter_all(archive.get());
    if (raw) {
        Lib.archive_read_support_format_raw(archive.get());
    } else {
        Lib.archive_read_support_format_zip(archive.get());
        Lib.archive_read_support_format_tar(archive.get());
        Lib.archive_read_support_format_gnutar(archive.get());
        Lib.archive_read_support_format_7zip(archive.get());
        Lib.archive_read_support_format_cpio(archive.get());
        Lib.archive_read_support_format_cab(archive.get());
        Lib.archive_read_support_format_rar(archive.get());
        Lib.archive_read_support_format_rar5(archive.get());
        Lib.archive_read_support_format_iso9660(archive.get());
    }
    Lib.archive_read_set_read_callback(archive.get(), ArchiveRead);
    Lib.archive_read_set_skip_callback(archive.get(), ArchiveSkip);
    Lib.archive_read_set_seek_callback(archive.get(), ArchiveSeek);
    Lib.archive_read_set_callback_data(archive.get(), &input);
    if (Lib.archive_read_open1(archive.get()) != ARCHIVE_OK) archive.reset();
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

Pull ArchiveData(struct archive* archive) {
    return [archive](std::uint8_t* into, std::size_t count, std::string& error) -> std::size_t {
        la_ssize_t got = Lib.archive_read_data(archive, into, count);
        if (got < 0) {
            error = ArchiveError(archive, "its bytes could not be read");
            return 0;
        }
        return static_cast<std::size_t>(got);
    };
}

// Hands a regular file's entry on as a member.
void TakeEntry(struct archive* archive, struct archive_entry* entry, const MemberReading& reading, ContainerFacts& opened,
               const TakeMember& take) {
    if (Lib.archive_entry_filetype(entry) != AE_IFREG) return;
    Member member;
    const char* name = Lib.archive_entry_pathname_utf8(entry);
    if (name == nullptr) name = Lib.archive_entry_pathname(entry);
    member.name = name != nullptr ? name : "";
    // "./LETTERS/T50.WP", as tar keeps a folder packed whole, is LETTERS/T50.WP.
    while (member.name.starts_with("./")) member.name.erase(0, 2);
    bool sizeKnown = Lib.archive_entry_size_is_set(entry) != 0;
    member.size = sizeKnown ? static_cast<std::uint64_t>(std::max<la_int64_t>(Lib.archive_entry_size(entry), 0)) : 0;
    member.modifiedKnown = Lib.archive_entry_mtime_is_set(entry) != 0;
    member.modified = member.modifiedKnown ? static_cast<std::int64_t>(Lib.archive_entry_mtime(entry)) : 0;
    ++opened.members;
    TakePulled(member, ArchiveData(archive), sizeKnown, reading, take);
}

void ReadEntries(struct archive* archive, const MemberReading& reading, ContainerFacts& opened, const TakeMember& take) {
    while (true) {
        struct archive_entry* entry = nullptr;
        int status = Lib.archive_read_next_header(archive, &entry);
        if (status == ARCHIVE_EOF) return;
        if (status == ARCHIVE_FATAL) {
            opened.error = ArchiveError(archive, "it cannot be read further");
            return;
        }
        TakeEntry(archive, entry, reading, opened, take);
    }
}

// A compressed stream that holds no archive: a web archive, or one file.
void ReadCompressed(ArchiveInput& input, const MemberReading& reading, ContainerFacts& opened, const TakeMember& take) {
    ArchiveHandle archive = StartArchive(input, true);
    struct archive_entry* entry = nullptr;
    if (!archive || Lib.archive_read_next_header(archive.get(), &entry) != ARCHIVE_OK) {
        opened.format = "compressed";
        opened.recognised = false;
        opened.error = archive ? ArchiveError(archive.get(), "it cannot be read") : "it cannot be read";
        return;
    }
    std::string suffix = FilterSuffix(archive.get());
    PulledStream stream;
    stream.pull = ArchiveData(archive.get());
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
}

}  // namespace

void ReadArchive(bool compressed, std::uint64_t size, const ByteSource& read, const MemberReading& reading,
                 ContainerFacts& opened, const TakeMember& take) {
    ArchiveInput input;
    input.read = &read;
    input.size = size;
    ArchiveHandle archive = StartArchive(input, false);
    if (!archive) {
        if (compressed) {
            input.at = 0;
            ReadCompressed(input, reading, opened, take);
        } else {
            opened.format = "archive";
            opened.recognised = false;
            opened.error = "it cannot be read";
        }
        return;
    }
    struct archive_entry* entry = nullptr;
    // A compressed stream whose first header is no archive's holds a web
    // archive or a single file.
    int status = Lib.archive_read_next_header(archive.get(), &entry);
    if (status == ARCHIVE_FATAL && compressed) {
        archive.reset();
        input.at = 0;
        ReadCompressed(input, reading, opened, take);
        return;
    }
    // A format libarchive names and wpcheck does not is an archive still,
    // and made out where a compression around it was.
    std::string format = FormatName(Lib.archive_format(archive.get()));
    std::string suffix = FilterSuffix(archive.get());
    opened.format = (format.empty() ? "archive" : format) + suffix;
    opened.recognised = !format.empty() || !suffix.empty();
    if (status == ARCHIVE_EOF) return;
    if (status == ARCHIVE_FATAL) {
        opened.error = ArchiveError(archive.get(), "it cannot be read");
        return;
    }
    TakeEntry(archive.get(), entry, reading, opened, take);
    ReadEntries(archive.get(), reading, opened, take);
}

}  // namespace wpcheck
