#include "wpcheck/containers.h"

#include <archive.h>
#include <archive_entry.h>
#include <tsk/libtsk.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/host_tree.h"

namespace wpcheck {
namespace {

// libarchive and The Sleuth Kit bring some fifty libraries with them:
// loaded at every start, they would make each run of wpcheck start four
// times slower and hold twice the memory. They are loaded when -z asks for
// them, and called through this table.
#define WP_ARCHIVE_CALLS(X) \
    X(archive_entry_filetype) X(archive_entry_mtime) X(archive_entry_mtime_is_set) X(archive_entry_pathname) \
    X(archive_entry_pathname_utf8) X(archive_entry_size) X(archive_entry_size_is_set) X(archive_error_string) \
    X(archive_filter_code) X(archive_filter_count) X(archive_format) X(archive_read_data) X(archive_read_free) \
    X(archive_read_new) X(archive_read_next_header) X(archive_read_open1) X(archive_read_set_callback_data) \
    X(archive_read_set_read_callback) X(archive_read_set_seek_callback) X(archive_read_set_skip_callback) \
    X(archive_read_support_filter_all) X(archive_read_support_format_7zip) X(archive_read_support_format_cab) \
    X(archive_read_support_format_cpio) X(archive_read_support_format_gnutar) X(archive_read_support_format_iso9660) \
    X(archive_read_support_format_rar) X(archive_read_support_format_rar5) X(archive_read_support_format_raw) \
    X(archive_read_support_format_tar) X(archive_read_support_format_zip)
#define WP_TSK_CALLS(X) \
    X(tsk_error_get) X(tsk_error_reset) X(tsk_fs_close) X(tsk_fs_dir_walk) X(tsk_fs_file_close) \
    X(tsk_fs_file_open_meta) X(tsk_fs_file_read) X(tsk_fs_file_walk) X(tsk_fs_open_img) X(tsk_fs_open_vol) X(tsk_img_close) \
    X(tsk_img_open_external) X(tsk_vs_close) X(tsk_vs_open) X(tsk_vs_part_get)

struct Libraries {
#define WP_POINTER(name) decltype(&::name) name = nullptr;
    WP_ARCHIVE_CALLS(WP_POINTER)
    WP_TSK_CALLS(WP_POINTER)
#undef WP_POINTER
    bool loaded = false;
};

Libraries Lib;


// A member pulled from a stream keeps this much in memory, the rest in a
// scratch file: with a few threads and four levels of nesting, well within
// the run's 64 MiB.
constexpr std::size_t kHeldInMemory = 1024 * 1024;
constexpr std::size_t kPiece = 64 * 1024;
// A member whose size its container does not give (a file compressed
// alone) is pulled to its end to learn it, up to this; past it the member
// is skipped, so that a small bomb fills no disk.
constexpr std::uint64_t kLongestUnsized = 64 * 1024 * 1024;
// A web archive record's head, or a response's HTTP head, longer than this
// is damage.
constexpr std::size_t kLongestHead = 64 * 1024;

// Bytes of a stream, in order: up to count more, 0 at its end or on a
// failure (then error is set).
using Pull = std::function<std::size_t(std::uint8_t* into, std::size_t count, std::string& error)>;

// ---- A member's bytes pulled from a stream ----

struct PulledBytes {
    Pull pull;
    std::uint64_t limit = UINT64_MAX;  // the member has no more than this
    std::vector<std::uint8_t> head;    // its first kHeldInMemory bytes
    platform::tree::HostFile spool;    // the rest, from kHeldInMemory on
    bool spooling = false;
    std::uint64_t pulled = 0;
    bool ended = false;
    std::string error;
};

void Release(PulledBytes& bytes) {
    if (bytes.spooling) platform::tree::Close(bytes.spool);
    bytes.spooling = false;
}

// Pulls the member on until it holds wanted bytes, or ends.
void PullTo(PulledBytes& bytes, std::uint64_t wanted) {
    std::vector<std::uint8_t> piece;
    while (!bytes.ended && bytes.pulled < std::min(wanted, bytes.limit)) {
        std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, bytes.limit - bytes.pulled));
        std::uint8_t* into = nullptr;
        bool inHead = bytes.pulled < kHeldInMemory;
        if (inHead) {
            count = std::min<std::size_t>(count, kHeldInMemory - static_cast<std::size_t>(bytes.pulled));
            bytes.head.resize(static_cast<std::size_t>(bytes.pulled) + count);
            into = bytes.head.data() + bytes.pulled;
        } else {
            piece.resize(count);
            into = piece.data();
        }
        std::size_t got = bytes.pull(into, count, bytes.error);
        if (inHead) bytes.head.resize(static_cast<std::size_t>(bytes.pulled) + got);
        if (got == 0) {
            bytes.ended = true;
            break;
        }
        if (!inHead) {
            if (!bytes.spooling) {
                std::string error;
                if (!platform::tree::OpenScratch(bytes.spool, error)) {
                    bytes.error = error;
                    bytes.ended = true;
                    break;
                }
                bytes.spooling = true;
            }
            if (!platform::tree::WriteFileAt(bytes.spool, bytes.pulled - kHeldInMemory, piece.data(), got)) {
                bytes.error = "its scratch file would take no more";
                bytes.ended = true;
                break;
            }
        }
        bytes.pulled += got;
    }
}

std::size_t ReadPulled(PulledBytes& bytes, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    if (offset > UINT64_MAX - count) return 0;
    PullTo(bytes, offset + count);
    if (offset >= bytes.pulled) return 0;
    count = static_cast<std::size_t>(std::min<std::uint64_t>(count, bytes.pulled - offset));
    std::size_t done = 0;
    if (offset < kHeldInMemory) {
        done = std::min<std::size_t>(count, kHeldInMemory - static_cast<std::size_t>(offset));
        std::copy_n(bytes.head.data() + offset, done, into);
    }
    if (done < count) {
        done += platform::tree::ReadFileAt(bytes.spool, offset + done - kHeldInMemory, into + done, count - done, bytes.error);
    }
    return done;
}

// Hands a member read from a stream to take. Its size is the one its
// container gives, or, where none does, learnt by pulling it to its end.
void TakePulled(Member& member, const Pull& pull, bool sizeKnown, const TakeMember& take) {
    PulledBytes bytes;
    bytes.pull = pull;
    if (sizeKnown) {
        bytes.limit = member.size;
    } else {
        PullTo(bytes, kLongestUnsized + 1);
        member.size = bytes.pulled;
        if (bytes.pulled > kLongestUnsized) {
            member.skipped = "its size is given nowhere, and it runs past " + std::to_string(kLongestUnsized >> 20) + " MiB";
        }
    }
    member.read = [&bytes](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return ReadPulled(bytes, offset, into, count);
    };
    member.readError = &bytes.error;
    take(member);
    Release(bytes);
}

// ---- Sniffing ----

// ---- libarchive over wpcheck's reads ----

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
        default: return "archive";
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

// ---- Web archives, read by their records ----

struct WarcStream {
    Pull pull;
    std::vector<std::uint8_t> held;  // pulled and not yet taken
    std::size_t at = 0;
    bool ended = false;
    std::string error;
};

// Up to count bytes of the stream, those held first.
std::size_t TakeBytes(WarcStream& stream, std::uint8_t* into, std::size_t count, std::string& error) {
    if (stream.at < stream.held.size()) {
        std::size_t got = std::min(count, stream.held.size() - stream.at);
        std::copy_n(stream.held.data() + stream.at, got, into);
        stream.at += got;
        return got;
    }
    if (stream.ended) return 0;
    std::size_t got = stream.pull(into, count, error);
    if (got == 0) stream.ended = true;
    return got;
}

// Reads the stream up to and with a blank line (CR LF CR LF); the head
// without its blank line, or false at the stream's end or past kLongestHead.
bool ReadHead(WarcStream& stream, std::uint64_t limit, std::string& head, std::uint64_t& used, std::string& error) {
    head.clear();
    std::uint8_t c = 0;
    while (head.size() < kLongestHead && used < limit) {
        if (TakeBytes(stream, &c, 1, error) == 0) return false;
        ++used;
        head += static_cast<char>(c);
        if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
            head.resize(head.size() - 4);
            return true;
        }
    }
    return false;
}

// A field's value from a head of "Name: value" lines; the name in any case.
std::string FieldOf(std::string_view head, std::string_view name) {
    while (!head.empty()) {
        std::size_t end = std::min(head.find("\r\n"), head.size());
        std::string_view line = head.substr(0, end);
        head.remove_prefix(std::min(end + 2, head.size()));
        std::size_t colon = line.find(':');
        if (colon != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < colon && same; ++i) {
            same = (line[i] | 0x20) == (name[i] | 0x20);
        }
        if (!same) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        return std::string(value);
    }
    return {};
}

bool ParseLength(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

// Throws away up to count bytes of the stream.
std::uint64_t Discard(WarcStream& stream, std::uint64_t count, std::string& error) {
    std::vector<std::uint8_t> piece(kPiece);
    std::uint64_t done = 0;
    while (done < count) {
        std::size_t got = TakeBytes(stream, piece.data(), static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, count - done)), error);
        if (got == 0) break;
        done += got;
    }
    return done;
}

// The payload of each response and resource record, in the archive's order;
// a response without its HTTP head.
void ReadWarc(WarcStream& stream, Opened& opened, const TakeMember& take) {
    for (std::uint64_t record = 1;; ++record) {
        std::string head;
        std::uint64_t used = 0;
        std::string error;
        if (!ReadHead(stream, UINT64_MAX, head, used, error)) {
            if (used == 0 && error.empty()) return;  // the archive's end
            opened.error = !error.empty() ? error : "record " + std::to_string(record) + " has no complete head";
            return;
        }
        std::uint64_t length = 0;
        if (!head.starts_with("WARC/") || !ParseLength(FieldOf(head, "Content-Length"), length)) {
            opened.error = "record " + std::to_string(record) + " is no WARC record, or gives no Content-Length";
            return;
        }
        std::string type = FieldOf(head, "WARC-Type");
        std::uint64_t taken = 0;
        if (type == "response" || type == "resource") {
            Member member;
            member.targetUri = FieldOf(head, "WARC-Target-URI");
            member.name = !member.targetUri.empty() ? member.targetUri : FieldOf(head, "WARC-Record-ID");
            std::string contentType = FieldOf(head, "Content-Type");
            bool http = type == "response" && contentType.starts_with("application/http");
            std::string httpHead;
            if (http && !ReadHead(stream, length, httpHead, taken, error)) {
                opened.error = !error.empty() ? error : "record " + std::to_string(record) + " holds no complete HTTP head";
                return;
            }
            member.size = length - taken;
            std::uint64_t payloadTaken = 0;
            Pull pull = [&](std::uint8_t* into, std::size_t count, std::string& why) -> std::size_t {
                std::size_t got = TakeBytes(stream, into, static_cast<std::size_t>(std::min<std::uint64_t>(count, member.size - payloadTaken)), why);
                payloadTaken += got;
                return got;
            };
            ++opened.members;
            TakePulled(member, pull, true, take);
            taken += payloadTaken;
        }
        // The rest of the block, and the two line ends that close the record.
        std::uint64_t rest = length - taken + 4;
        if (Discard(stream, rest, error) < rest) {
            opened.error = !error.empty() ? error : "record " + std::to_string(record) + " is cut short";
            return;
        }
    }
}

// ---- Archives ----

// Hands a regular file's entry on as a member.
void TakeEntry(struct archive* archive, struct archive_entry* entry, Opened& opened, const TakeMember& take) {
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
    TakePulled(member, ArchiveData(archive), sizeKnown, take);
}

void ReadArchive(struct archive* archive, Opened& opened, const TakeMember& take) {
    while (true) {
        struct archive_entry* entry = nullptr;
        int status = Lib.archive_read_next_header(archive, &entry);
        if (status == ARCHIVE_EOF) return;
        if (status == ARCHIVE_FATAL) {
            opened.error = ArchiveError(archive, "it cannot be read further");
            return;
        }
        TakeEntry(archive, entry, opened, take);
    }
}

// A compressed stream that holds no archive: a web archive, or one file.
void ReadCompressed(ArchiveInput& input, Opened& opened, const TakeMember& take) {
    ArchiveHandle archive = StartArchive(input, true);
    struct archive_entry* entry = nullptr;
    if (!archive || Lib.archive_read_next_header(archive.get(), &entry) != ARCHIVE_OK) {
        opened.format = "compressed";
        opened.error = archive ? ArchiveError(archive.get(), "it cannot be read") : "it cannot be read";
        return;
    }
    std::string suffix = FilterSuffix(archive.get());
    WarcStream stream;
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
        ReadWarc(stream, opened, take);
        return;
    }
    // One file, compressed: the member is what it holds.
    opened.format = suffix.empty() ? "compressed" : suffix.substr(1);
    Member member;
    member.name = "";
    ++opened.members;
    // What stops the stream stops the file: the member's error is the container's too.
    TakePulled(member, [&](std::uint8_t* into, std::size_t count, std::string& why) {
        std::size_t got = TakeBytes(stream, into, count, why);
        if (opened.error.empty()) opened.error = why;
        return got;
    }, false, take);
}

// ---- Disk images ----

struct ImageOnSource {
    TSK_IMG_INFO info;  // first, as The Sleuth Kit asks
    const ByteSource* read;
};

ssize_t ImageRead(TSK_IMG_INFO* info, TSK_OFF_T offset, char* into, size_t count) {
    auto* image = reinterpret_cast<ImageOnSource*>(info);
    if (offset < 0) return -1;
    // Nothing may be thrown through The Sleuth Kit.
    try {
        return static_cast<ssize_t>((*image->read)(static_cast<std::uint64_t>(offset), reinterpret_cast<std::uint8_t*>(into), count));
    } catch (...) {
        return -1;
    }
}

void ImageClose(TSK_IMG_INFO* info) { delete reinterpret_cast<ImageOnSource*>(info); }
void ImageStat(TSK_IMG_INFO*, FILE*) {}

struct ImageFile {
    TSK_INUM_T address = 0;
    std::string path;
    std::string shortName;
    bool deleted = false;
};

struct WalkFacts {
    TSK_INUM_T firstVirtual = 0;  // The Sleuth Kit's own files ($MBR, $FAT1, ...) from here on
    std::vector<ImageFile> files;
};

TSK_WALK_RET_ENUM CollectFile(TSK_FS_FILE* file, const char* folder, void* data) {
    auto& facts = *static_cast<WalkFacts*>(data);
    const TSK_FS_NAME* name = file->name;
    if (name == nullptr || name->type != TSK_FS_NAME_TYPE_REG || name->meta_addr >= facts.firstVirtual) return TSK_WALK_CONT;
    if (file->meta != nullptr && file->meta->type != TSK_FS_META_TYPE_REG) return TSK_WALK_CONT;
    // The volume's label has an entry of its own, which The Sleuth Kit
    // lists as a file of this name.
    if (name->name != nullptr && std::string_view(name->name).ends_with("(Volume Label Entry)")) return TSK_WALK_CONT;
    ImageFile found;
    found.address = name->meta_addr;
    found.deleted = (name->flags & TSK_FS_NAME_FLAG_UNALLOC) != 0;
    std::string longName = name->name != nullptr ? name->name : "";
    found.shortName = name->shrt_name != nullptr && name->shrt_name[0] != '\0' ? name->shrt_name : longName;
    // FAT keeps no first letter of a deleted entry's 8.3 name.
    if (found.deleted && !found.shortName.empty()) found.shortName[0] = '?';
    if (found.deleted && longName.size() == found.shortName.size() && !longName.empty() &&
        std::equal(longName.begin() + 1, longName.end(), found.shortName.begin() + 1)) {
        longName = found.shortName;
    }
    found.path = std::string(folder != nullptr ? folder : "") + longName;
    try {
        facts.files.push_back(std::move(found));
    } catch (...) {
        return TSK_WALK_ERROR;
    }
    return TSK_WALK_CONT;
}

// What failed, in one clause of our own: The Sleuth Kit's own text is a
// trail of its calls over several lines, and is dropped.
std::string TskError(const char* what) {
    Lib.tsk_error_reset();
    return what;
}

// A file's sectors are told as runs, at most this many: a file in more
// pieces than that is told as far as these go.
constexpr std::size_t kMostSectorRuns = 256;

TSK_WALK_RET_ENUM AddSector(TSK_FS_FILE*, TSK_OFF_T, TSK_DADDR_T address, char*, size_t, TSK_FS_BLOCK_FLAG_ENUM flags,
                            void* data) {
    auto& runs = *static_cast<std::vector<std::pair<std::uint64_t, std::uint64_t>>*>(data);
    if ((flags & TSK_FS_BLOCK_FLAG_SPARSE) != 0) return TSK_WALK_CONT;
    auto sector = static_cast<std::uint64_t>(address);
    if (!runs.empty() && runs.back().first + runs.back().second == sector) {
        ++runs.back().second;
        return TSK_WALK_CONT;
    }
    if (runs.size() == kMostSectorRuns) return TSK_WALK_STOP;
    runs.emplace_back(sector, 1);
    return TSK_WALK_CONT;
}

std::string FatName(TSK_FS_TYPE_ENUM type) {
    switch (type) {
        case TSK_FS_TYPE_FAT12: return "fat12";
        case TSK_FS_TYPE_FAT16: return "fat16";
        case TSK_FS_TYPE_FAT32: return "fat32";
        default: return "fat";
    }
}

// Every file of one FAT volume, deleted ones too, under prefix. A volume
// that is cut short, or whose files cannot all be read, is damage of the
// image; its files are read as far as they go all the same.
void ReadVolume(TSK_FS_INFO* volume, std::uint64_t imageSize, const std::string& prefix, Opened& opened,
                const TakeMember& take) {
    std::uint64_t volumeEnd = static_cast<std::uint64_t>(volume->offset) +
                              static_cast<std::uint64_t>(volume->block_count) * volume->block_size;
    if (volumeEnd > imageSize && opened.error.empty()) {
        opened.error = "it is cut short: its volume runs to byte " + std::to_string(volumeEnd) + ", the image holds " +
                       std::to_string(imageSize);
    }
    std::uint64_t unread = 0;
    WalkFacts facts;
    facts.firstVirtual = volume->last_inum >= 3 ? volume->last_inum - 3 : 0;
    auto flags = static_cast<TSK_FS_DIR_WALK_FLAG_ENUM>(TSK_FS_DIR_WALK_FLAG_ALLOC | TSK_FS_DIR_WALK_FLAG_UNALLOC |
                                                        TSK_FS_DIR_WALK_FLAG_RECURSE | TSK_FS_DIR_WALK_FLAG_NOORPHAN);
    if (Lib.tsk_fs_dir_walk(volume, volume->root_inum, flags, CollectFile, &facts) != 0) {
        opened.error = TskError("its folders cannot be read");
    }
    for (const ImageFile& found : facts.files) {
        TSK_FS_FILE* file = Lib.tsk_fs_file_open_meta(volume, nullptr, found.address);
        Member member;
        member.name = prefix + found.path;
        member.shortName = found.shortName;
        member.deleted = found.deleted;
        std::string readError;
        member.readError = &readError;
            ++opened.members;
        if (file == nullptr || file->meta == nullptr) {
            readError = TskError("its entry cannot be read");
            member.read = [](std::uint64_t, std::uint8_t*, std::size_t) { return std::size_t{0}; };
            take(member);
            ++unread;
            if (file != nullptr) Lib.tsk_fs_file_close(file);
            continue;
        }
        member.size = file->meta->size > 0 ? static_cast<std::uint64_t>(file->meta->size) : 0;
        member.address = static_cast<std::uint64_t>(found.address);
        if (Lib.tsk_fs_file_walk(file, TSK_FS_FILE_WALK_FLAG_AONLY, AddSector, &member.sectors) != 0) Lib.tsk_error_reset();
        member.modified = static_cast<std::int64_t>(file->meta->mtime);
        member.modifiedKnown = true;
        member.read = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
            if (offset >= member.size) return 0;
            count = static_cast<std::size_t>(std::min<std::uint64_t>(count, member.size - offset));
            ssize_t got = Lib.tsk_fs_file_read(file, static_cast<TSK_OFF_T>(offset), reinterpret_cast<char*>(into), count,
                                           TSK_FS_FILE_READ_FLAG_NONE);
            if (got < 0) {
                readError = TskError("its clusters cannot be read");
                return 0;
            }
            return static_cast<std::size_t>(got);
        };
        try {
            take(member);
        } catch (...) {
            Lib.tsk_fs_file_close(file);
            throw;
        }
        if (!readError.empty()) ++unread;
        Lib.tsk_fs_file_close(file);
    }
    if (unread > 0 && opened.error.empty()) {
        opened.error = std::to_string(unread) + " of its files cannot be read";
    }
}

void ReadDiskImage(std::uint64_t size, const ByteSource& read, Opened& opened, const TakeMember& take) {
    // Zeroed, as The Sleuth Kit wants it, and freed by its close.
    auto* image = new ImageOnSource{};
    image->read = &read;
    TSK_IMG_INFO* info = Lib.tsk_img_open_external(image, static_cast<TSK_OFF_T>(size), 512, ImageRead, ImageClose, ImageStat);
    if (info == nullptr) {
        delete image;
        opened.format = "disk image";
        opened.error = TskError("it cannot be opened");
        return;
    }
    if (TSK_FS_INFO* volume = Lib.tsk_fs_open_img(info, 0, TSK_FS_TYPE_FAT_DETECT)) {
        opened.format = FatName(volume->ftype);
        ReadVolume(volume, size, "", opened, take);
        Lib.tsk_fs_close(volume);
    } else if (TSK_VS_INFO* table = Lib.tsk_vs_open(info, 0, TSK_VS_TYPE_DOS)) {
        Lib.tsk_error_reset();
        opened.format = "mbr";
        int number = 0;
        for (TSK_PNUM_T i = 0; i < table->part_count; ++i) {
            const TSK_VS_PART_INFO* part = Lib.tsk_vs_part_get(table, i);
            if (part == nullptr || (part->flags & TSK_VS_PART_FLAG_ALLOC) == 0) continue;
            ++number;
            TSK_FS_INFO* partVolume = Lib.tsk_fs_open_vol(part, TSK_FS_TYPE_FAT_DETECT);
            if (partVolume == nullptr) {
                Lib.tsk_error_reset();
                continue;  // a partition of another file system
            }
            std::string prefix = "p";
            prefix.append(std::to_string(number)).append("/");
            ReadVolume(partVolume, size, prefix, opened, take);
            Lib.tsk_fs_close(partVolume);
        }
        Lib.tsk_vs_close(table);
    } else {
        opened.format = "disk image";
        opened.error = TskError("it holds no FAT volume");
    }
    Lib.tsk_img_close(info);
}

}  // namespace

bool OpensContainers() { return true; }

bool LoadContainerLibraries(std::string& error) {
    if (Lib.loaded) return true;
    void* archive = platform::tree::OpenLibrary(WP_LIBARCHIVE_NAME, error);
    void* tsk = archive != nullptr ? platform::tree::OpenLibrary(WP_TSK_NAME, error) : nullptr;
    if (tsk == nullptr) return false;
    bool found = true;
    auto find = [&](void* library, const char* name, auto& pointer) {
        void* function = platform::tree::LibraryFunction(library, name);
        if (function == nullptr && found) {
            error = std::string(name) + " is missing from its library";
            found = false;
        }
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(function);
    };
#define WP_FIND_ARCHIVE(name) find(archive, #name, Lib.name);
#define WP_FIND_TSK(name) find(tsk, #name, Lib.name);
    WP_ARCHIVE_CALLS(WP_FIND_ARCHIVE)
    WP_TSK_CALLS(WP_FIND_TSK)
#undef WP_FIND_ARCHIVE
#undef WP_FIND_TSK
    Lib.loaded = found;
    return found;
}

void OpenContainer(ContainerKind kind, std::uint64_t size, const ByteSource& read, Opened& opened, const TakeMember& take) {
    ArchiveInput input;
    input.read = &read;
    input.size = size;
    switch (kind) {
        case ContainerKind::None: break;
        case ContainerKind::DiskImage: ReadDiskImage(size, read, opened, take); break;
        case ContainerKind::Warc: {
            WarcStream stream;
            stream.pull = [&](std::uint8_t* into, std::size_t count, std::string&) {
                std::size_t got = input.at < size ? read(input.at, into, static_cast<std::size_t>(std::min<std::uint64_t>(count, size - input.at))) : 0;
                input.at += got;
                return got;
            };
            opened.format = "warc";
            ReadWarc(stream, opened, take);
            break;
        }
        case ContainerKind::Archive:
        case ContainerKind::Compressed: {
            ArchiveHandle archive = StartArchive(input, false);
            if (!archive) {
                if (kind == ContainerKind::Compressed) {
                    input.at = 0;
                    ReadCompressed(input, opened, take);
                } else {
                    opened.format = "archive";
                    opened.error = "it cannot be read";
                }
                break;
            }
            struct archive_entry* entry = nullptr;
            // A compressed stream whose first header is no archive's holds a
            // web archive or a single file.
            int status = Lib.archive_read_next_header(archive.get(), &entry);
            if (status == ARCHIVE_FATAL && kind == ContainerKind::Compressed) {
                archive.reset();
                input.at = 0;
                ReadCompressed(input, opened, take);
                break;
            }
            opened.format = FormatName(Lib.archive_format(archive.get())) + FilterSuffix(archive.get());
            if (status == ARCHIVE_EOF) break;
            if (status == ARCHIVE_FATAL) {
                opened.error = ArchiveError(archive.get(), "it cannot be read");
                break;
            }
            TakeEntry(archive.get(), entry, opened, take);
            ReadArchive(archive.get(), opened, take);
            break;
        }
    }
}

}  // namespace wpcheck
