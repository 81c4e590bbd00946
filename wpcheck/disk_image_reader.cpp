// FAT disk images, a volume alone or behind a partition table, through
// The Sleuth Kit fed wpcheck's own reads: every file, deleted ones too.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/tree_hashes.h"

#include "wpcheck/carve.h"
#include "wpcheck/container_libraries.h"
#include "wpcheck/container_readers.h"

namespace wpcheck {
namespace {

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

// The file an entry of a folder names, where it is one wpcheck hands on: a
// regular file of the volume's own (not one of The Sleuth Kit's, from
// firstVirtual on, nor the volume's label).
bool FileOfEntry(const TSK_FS_FILE* file, TSK_INUM_T firstVirtual, const std::string& folder, ImageFile& found) {
    const TSK_FS_NAME* name = file->name;
    if (name == nullptr || name->type != TSK_FS_NAME_TYPE_REG || name->meta_addr >= firstVirtual) return false;
    if (file->meta != nullptr && file->meta->type != TSK_FS_META_TYPE_REG) return false;
    // The volume's label has an entry of its own, which The Sleuth Kit
    // lists as a file of this name.
    if (name->name != nullptr && std::string_view(name->name).ends_with("(Volume Label Entry)")) return false;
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
    found.path = folder + longName;
    return true;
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

// What a volume's walk has met so far.
struct VolumeWalk {
    TSK_FS_INFO* volume = nullptr;
    std::string prefix;
    const MemberReading* reading = nullptr;
    ContainerFacts* opened = nullptr;
    const TakeMember* take = nullptr;
    TSK_INUM_T firstVirtual = 0;  // The Sleuth Kit's own files ($MBR, $FAT1, ...) from here on
    std::uint64_t unread = 0;
    // --carve: the sectors deleted files' entries still name, which are
    // no document's to carve again.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> deletedSectors;
};

// One file of the volume, handed on as a member: its bytes read through The
// Sleuth Kit, and a chain of clusters that ends before its size an error.
void TakeImageFile(VolumeWalk& walk, const ImageFile& found) {
    TSK_FS_FILE* file = Lib.tsk_fs_file_open_meta(walk.volume, nullptr, found.address);
    Member member;
    member.name = walk.prefix + found.path;
    member.shortName = found.shortName;
    member.deleted = found.deleted;
    std::string readError;
    member.readError = &readError;
    ++walk.opened->members;
    if (file == nullptr || file->meta == nullptr) {
        readError = TskError("its entry cannot be read");
        member.read = [](std::uint64_t, std::uint8_t*, std::size_t) { return std::size_t{0}; };
        member.hash = [&](std::vector<std::string>&, std::string& error) { return (error = "could not be read: " + readError, false); };
        (*walk.take)(member);
        ++walk.unread;
        if (file != nullptr) Lib.tsk_fs_file_close(file);
        return;
    }
    member.size = file->meta->size > 0 ? static_cast<std::uint64_t>(file->meta->size) : 0;
    member.address = static_cast<std::uint64_t>(found.address);
    if (Lib.tsk_fs_file_walk(file, TSK_FS_FILE_WALK_FLAG_AONLY, AddSector, &member.sectors) != 0) Lib.tsk_error_reset();
    member.modified = static_cast<std::int64_t>(file->meta->mtime);
    member.modifiedKnown = true;
    if (found.deleted && walk.reading->carve) {
        walk.deletedSectors.insert(walk.deletedSectors.end(), member.sectors.begin(), member.sectors.end());
    }
    member.read = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) -> std::size_t {
        if (offset >= member.size) return 0;
        count = static_cast<std::size_t>(std::min<std::uint64_t>(count, member.size - offset));
        ssize_t got = Lib.tsk_fs_file_read(file, static_cast<TSK_OFF_T>(offset), reinterpret_cast<char*>(into), count,
                                           TSK_FS_FILE_READ_FLAG_NONE);
        if (got < 0) {
            readError = TskError("its clusters cannot be read");
            return 0;
        }
        // Fewer bytes than its size gives: its chain of clusters loops, or
        // leads out of the volume.
        if (static_cast<std::size_t>(got) < count && readError.empty()) {
            readError = "its chain of clusters ends after " + std::to_string(offset + static_cast<std::uint64_t>(got)) +
                        " of its " + std::to_string(member.size) + " bytes";
        }
        return static_cast<std::size_t>(got);
    };
    const std::vector<std::string>& names = walk.reading->hashNames;
    member.hash = [&](std::vector<std::string>& digests, std::string& error) {
        return platform::tree::HashBytes(member.size, member.read, names, digests, error) &&
               (readError.empty() || (error = "could not be read: " + readError, false));
    };
    try {
        (*walk.take)(member);
    } catch (...) {
        Lib.tsk_fs_file_close(file);
        throw;
    }
    if (!readError.empty()) ++walk.unread;
    Lib.tsk_fs_file_close(file);
}

TSK_WALK_RET_ENUM FirstSector(TSK_FS_FILE*, TSK_OFF_T, TSK_DADDR_T address, char*, size_t, TSK_FS_BLOCK_FLAG_ENUM flags,
                              void* data) {
    if ((flags & TSK_FS_BLOCK_FLAG_SPARSE) != 0) return TSK_WALK_CONT;
    *static_cast<std::uint64_t*>(data) = static_cast<std::uint64_t>(address);
    return TSK_WALK_STOP;
}

// Where a folder's entries begin: the first sector of its chain of
// clusters, whatever entry leads to it; where it has none, its entry's
// address, told apart from any sector.
std::uint64_t FolderStart(TSK_FS_INFO* volume, TSK_INUM_T address) {
    std::uint64_t sector = static_cast<std::uint64_t>(address) | (std::uint64_t{1} << 63);
    if (TSK_FS_FILE* folder = Lib.tsk_fs_file_open_meta(volume, nullptr, address)) {
        if (Lib.tsk_fs_file_walk(folder, TSK_FS_FILE_WALK_FLAG_AONLY, FirstSector, &sector) != 0) Lib.tsk_error_reset();
        Lib.tsk_fs_file_close(folder);
    } else {
        Lib.tsk_error_reset();
    }
    return sector;
}

TSK_WALK_RET_ENUM AddFreeBlock(const TSK_FS_BLOCK* block, void* data) {
    auto& runs = *static_cast<std::vector<std::pair<std::uint64_t, std::uint64_t>>*>(data);
    auto address = static_cast<std::uint64_t>(block->addr);
    if (!runs.empty() && runs.back().first + runs.back().second == address) {
        ++runs.back().second;
    } else {
        runs.emplace_back(address, 1);
    }
    return TSK_WALK_CONT;
}

// The volume's free sectors, carved a stretch at a time: those no file
// holds and no deleted file's entry names.
void CarveVolume(VolumeWalk& walk, const ByteSource& read, std::uint64_t volumeEnd) {
    TSK_FS_INFO* volume = walk.volume;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> free;
    int flags = TSK_FS_BLOCK_WALK_FLAG_UNALLOC | TSK_FS_BLOCK_WALK_FLAG_CONT | TSK_FS_BLOCK_WALK_FLAG_AONLY;
    if (Lib.tsk_fs_block_walk(volume, volume->first_block, volume->last_block, static_cast<TSK_FS_BLOCK_WALK_FLAG_ENUM>(flags),
                              AddFreeBlock, &free) != 0) {
        Lib.tsk_error_reset();
    }
    std::sort(walk.deletedSectors.begin(), walk.deletedSectors.end());
    Carver carver{.size = volumeEnd, .read = &read, .concurrent = {}, .prefix = walk.prefix, .reading = walk.reading,
                  .opened = walk.opened, .take = walk.take, .found = 0};
    auto offset = [&](std::uint64_t block) { return static_cast<std::uint64_t>(volume->offset) + block * volume->block_size; };
    auto deleted = walk.deletedSectors.begin();
    for (auto [first, count] : free) {
        // Less the runs of deleted files within it.
        std::uint64_t at = first;
        std::uint64_t end = first + count;
        while (deleted != walk.deletedSectors.end() && deleted->first + deleted->second <= at) ++deleted;
        for (auto run = deleted; run != walk.deletedSectors.end() && run->first < end; ++run) {
            if (run->first > at) CarveStretch(carver, offset(at), offset(run->first));
            at = std::max(at, run->first + run->second);
        }
        if (at < end) CarveStretch(carver, offset(at), std::min(offset(end), volumeEnd));
    }
}

// A folder of the walk, and how far through its entries it has got.
struct Level {
    TSK_FS_DIR* folder = nullptr;
    std::size_t next = 0;
    std::string path;  // its path in the volume, with a / behind it
};

// Every file of one FAT volume, deleted ones too, under prefix, handed on
// as the walk meets it: each folder's entries in their order, a folder's
// own files before the next entry beside it. A folder is walked once
// however many entries lead to its clusters, so that folders that all lead
// to one another cost a walk of each. A volume that is cut short, or whose files
// cannot all be read, is damage of the image; its files are read as far as
// they go all the same.
void ReadVolume(TSK_FS_INFO* volume, std::uint64_t imageSize, const ByteSource& read, const std::string& prefix,
                const MemberReading& reading, ContainerFacts& opened, const TakeMember& take) {
    std::uint64_t volumeEnd = static_cast<std::uint64_t>(volume->offset) +
                              static_cast<std::uint64_t>(volume->block_count) * volume->block_size;
    if (volumeEnd > imageSize && opened.error.empty()) {
        opened.error = "it is cut short: its volume runs to byte " + std::to_string(volumeEnd) + ", the image holds " +
                       std::to_string(imageSize);
    }
    VolumeWalk walk{volume, prefix, &reading, &opened, &take, volume->last_inum >= 3 ? volume->last_inum - 3 : 0, 0, {}};
    // The folders walked, by where their entries begin.
    std::unordered_set<std::uint64_t> walked = {FolderStart(volume, volume->root_inum)};
    std::vector<Level> levels;
    auto enter = [&](TSK_INUM_T address, std::string path) {
        TSK_FS_DIR* folder = Lib.tsk_fs_dir_open_meta(volume, address);
        if (folder == nullptr) {
            if (opened.error.empty()) opened.error = TskError("its folders cannot be read");
            Lib.tsk_error_reset();
            return;
        }
        levels.push_back({folder, 0, std::move(path)});
    };
    enter(volume->root_inum, "");
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next == Lib.tsk_fs_dir_getsize(level.folder)) {
            Lib.tsk_fs_dir_close(level.folder);
            levels.pop_back();
            continue;
        }
        TSK_FS_FILE* file = Lib.tsk_fs_dir_get(level.folder, level.next++);
        if (file == nullptr) {
            Lib.tsk_error_reset();
            continue;
        }
        const TSK_FS_NAME* name = file->name;
        ImageFile found;
        std::string path = level.path;
        if (FileOfEntry(file, walk.firstVirtual, path, found)) {
            Lib.tsk_fs_file_close(file);
            try {
                TakeImageFile(walk, found);
            } catch (...) {
                for (Level& open : levels) Lib.tsk_fs_dir_close(open.folder);
                throw;
            }
            continue;
        }
        bool folder = name != nullptr && name->type == TSK_FS_NAME_TYPE_DIR && name->name != nullptr &&
                      std::string_view(name->name) != "." && std::string_view(name->name) != ".." &&
                      name->meta_addr < walk.firstVirtual;
        TSK_INUM_T address = folder ? name->meta_addr : 0;
        std::string folderPath = folder ? path + name->name + "/" : std::string();
        Lib.tsk_fs_file_close(file);
        if (folder && walked.insert(FolderStart(volume, address)).second) enter(address, std::move(folderPath));
    }
    if (walk.unread > 0 && opened.error.empty()) {
        opened.error = std::to_string(walk.unread) + " of its files cannot be read";
    }
    if (reading.carve) CarveVolume(walk, read, std::min(volumeEnd, imageSize));
}

// The first of a partition table's entries that lies past the image's
// end, said: The Sleuth Kit opens no table with one that begins there, and
// reads one that ends there as far as it goes. Empty where none does.
std::string PartitionPastTheEnd(std::uint64_t size, const ByteSource& read) {
    std::uint8_t sector[512];
    if (size < sizeof sector || read(0, sector, sizeof sector) != sizeof sector) return {};
    std::uint64_t sectors = size / 512;
    for (int entry = 0; entry < 4; ++entry) {
        const std::uint8_t* at = sector + 446 + 16 * entry;
        auto field = [&](int offset) {
            return static_cast<std::uint64_t>(at[offset] | at[offset + 1] << 8 | at[offset + 2] << 16) |
                   static_cast<std::uint64_t>(at[offset + 3]) << 24;
        };
        std::uint64_t first = field(8);
        std::uint64_t count = field(12);
        if (at[4] == 0 || count == 0 || first + count <= sectors) continue;
        return "partition " + std::to_string(entry + 1) + " (sectors " + std::to_string(first) + " to " +
               std::to_string(first + count - 1) + ") runs past the image's end, at sector " + std::to_string(sectors);
    }
    return {};
}

}  // namespace

void ReadDiskImage(std::uint64_t size, const ByteSource& read, const MemberReading& reading, ContainerFacts& opened,
                   const TakeMember& take) {
    // Zeroed, as The Sleuth Kit wants it, but for its read cache of 2 MiB,
    // whose entries it reads only once it has filled them: zeroing that
    // would touch every page of it before the first byte. Freed by its
    // close.
    auto* image = new ImageOnSource;
    auto* bytes = reinterpret_cast<unsigned char*>(&image->info);
    std::size_t cacheEnd = offsetof(TSK_IMG_INFO, cache) + sizeof image->info.cache;
    std::memset(bytes, 0, offsetof(TSK_IMG_INFO, cache));
    std::memset(bytes + cacheEnd, 0, sizeof image->info - cacheEnd);
    image->read = &read;
    TSK_IMG_INFO* info = Lib.tsk_img_open_external(image, static_cast<TSK_OFF_T>(size), 512, ImageRead, ImageClose, ImageStat);
    if (info == nullptr) {
        delete image;
        opened.format = "disk image";
        opened.recognised = false;
        opened.error = TskError("it cannot be opened");
        return;
    }
    if (TSK_FS_INFO* volume = Lib.tsk_fs_open_img(info, 0, TSK_FS_TYPE_FAT_DETECT)) {
        opened.format = FatName(volume->ftype);
        ReadVolume(volume, size, read, "", reading, opened, take);
        Lib.tsk_fs_close(volume);
    } else if (TSK_VS_INFO* table = Lib.tsk_vs_open(info, 0, TSK_VS_TYPE_DOS)) {
        Lib.tsk_error_reset();
        opened.format = "mbr";
        opened.error = PartitionPastTheEnd(size, read);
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
            ReadVolume(partVolume, size, read, prefix, reading, opened, take);
            Lib.tsk_fs_close(partVolume);
        }
        Lib.tsk_vs_close(table);
    } else if (std::string past = PartitionPastTheEnd(size, read); !past.empty()) {
        Lib.tsk_error_reset();
        opened.format = "mbr";
        opened.error = past;
    } else {
        std::string why = TskError("it holds no FAT volume");
        // No volume, but, where asked, documents in its sectors: a raw dump.
        Carver carver{.size = size, .read = &read, .concurrent = {}, .prefix = "", .reading = &reading, .opened = &opened,
                      .take = &take, .found = 0};
        if (reading.carve) CarveStretch(carver, 0, size);
        if (carver.found > 0) {
            opened.format = "raw";
        } else {
            opened.format = "disk image";
            opened.recognised = false;
            opened.error = why;
        }
    }
    Lib.tsk_img_close(info);
}

}  // namespace wpcheck
