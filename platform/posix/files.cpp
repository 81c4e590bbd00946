// Open files and the windows they read and write through.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/posix/host.h"

namespace platform {
namespace {

// Each open file reads through a window of its bytes, or gathers what is
// written, so that the programs' reads and writes of blocks, packets and
// 35000-byte chunks cost few host calls. Windows are aligned to file offsets,
// so that a chain walked backwards finds its blocks in them as well as one
// walked forwards; a read larger than a window goes straight through.
constexpr std::size_t kWindowSize = 32768;
// The text behind a prefix is moved in pieces of this size, straight
// between the file and the piece, without a window.
constexpr std::size_t kBulkPiece = 262144;

std::uint64_t WindowStartFor(std::uint64_t position) { return position - position % kWindowSize; }

struct OpenFile {
    int handle = -1;
    bool writing = false;
    std::unique_ptr<std::uint8_t[]> window;
    std::uint64_t windowStart = 0;  // file position of the window's first byte
    std::size_t windowLength = 0;   // bytes read into it, or gathered to write
    std::uint64_t knownSize = 0;    // the size when it was opened
    dev_t device = 0;               // what the file is, however it was named
    ino_t inode = 0;
    bool regular = false;
    // Written to regular files: windows of zeros are left as holes, as the
    // holes of the input they come from are. The file is made as long as
    // what was written when it is closed.
    std::uint64_t writtenEnd = 0;   // the end of the last window written or left as a hole
    std::uint64_t storedEnd = 0;    // the end of the last window the host stored
    std::uint64_t failedAt = 0;     // where the last failed write stopped
};

std::vector<OpenFile> openFiles;

// A file's window, made when it is first read or written through, so that
// a file opened only to be sized costs none.
std::uint8_t* WindowOf(OpenFile& open) {
    if (!open.window) open.window = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowSize);
    return open.window.get();
}

using host::FailOperation;

std::string Where(std::string_view what, const ByteFile& file) {
    return std::string(what) + " of " + file.name + " offset " + std::to_string(file.position);
}

OpenFile& OpenFileOf(const ByteFile& file) {
    for (OpenFile& open : openFiles) {
        if (open.handle == file.handle) return open;
    }
    // Every ByteFile the programs hold open came through Adopt.
    std::abort();
}

// Whether a file is one the run holds open.
bool IsOpenFile(const struct stat& info) {
    for (const OpenFile& open : openFiles) {
        if (open.device == info.st_dev && open.inode == info.st_ino) return true;
    }
    return false;
}

void Adopt(int handle, const struct stat& info, std::string_view dosName, ByteFile& file, bool writing) {
    file.handle = handle;
    file.name = std::string(dosName);
    file.position = 0;
    OpenFile open;
    open.handle = handle;
    open.writing = writing;
    open.device = info.st_dev;
    open.inode = info.st_ino;
    open.knownSize = static_cast<std::uint64_t>(info.st_size);
    open.regular = S_ISREG(info.st_mode);
    openFiles.push_back(std::move(open));
}

void Forget(int handle) {
    auto found = std::find_if(openFiles.begin(), openFiles.end(),
                              [handle](const OpenFile& open) { return open.handle == handle; });
    if (found != openFiles.end()) openFiles.erase(found);
}

bool IsAllZero(const std::uint8_t* bytes, std::size_t count) {
    return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

// Writes all of the bytes at a position; false with errno set, and position
// at the first byte not stored, when it cannot.
bool PwriteAll(int handle, const std::uint8_t* bytes, std::size_t count, std::uint64_t& position) {
    while (count > 0) {
        ssize_t written = ::pwrite(handle, bytes, count, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            if (written == 0) errno = ENOSPC;
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
        position += static_cast<std::uint64_t>(written);
    }
    return true;
}

// Stores bytes at a position of a regular file, or leaves them as a hole
// when they are all zeros and may be; false with errno set, and failedAt at
// the first byte not stored, when it cannot.
bool StoreAt(OpenFile& open, const std::uint8_t* bytes, std::size_t length, std::uint64_t start, bool mayLeaveHole) {
    if (!(mayLeaveHole && IsAllZero(bytes, length))) {
        std::uint64_t reached = start;
        if (!PwriteAll(open.handle, bytes, length, reached)) {
            open.failedAt = reached;
            return false;
        }
        open.storedEnd = std::max(open.storedEnd, start + length);
    }
    open.writtenEnd = std::max(open.writtenEnd, start + length);
    return true;
}

// Writes out what a file has gathered; false with errno set when it cannot.
// The window is emptied either way, so that nothing is written twice.
bool WriteOutWindow(OpenFile& open) {
    std::size_t length = open.windowLength;
    std::uint64_t start = open.windowStart;
    open.windowStart += length;
    open.windowLength = 0;
    if (length == 0) return true;
    if (!open.regular) return host::WriteAll(open.handle, open.window.get(), length);
    return StoreAt(open, open.window.get(), length, start, length == kWindowSize);
}

// Holes left at the end of what was written make the file as long as that.
bool CloseOutHoles(OpenFile& open) {
    if (!open.regular || open.writtenEnd <= open.storedEnd) return true;
    open.storedEnd = open.writtenEnd;
    return ::ftruncate(open.handle, static_cast<off_t>(open.writtenEnd)) == 0;
}

// The report names the first byte the host did not store.
void FlushWindow(OpenFile& open, const ByteFile& file) {
    open.failedAt = open.windowStart;
    if (!WriteOutWindow(open)) {
        FailOperation(host::DosErrorFor(errno, host::Operation::Write),
                      "write of " + file.name + " offset " + std::to_string(open.failedAt));
    }
}

// Reads at a position, as many bytes as there are up to count.
std::size_t ReadAt(ByteFile& file, std::uint8_t* into, std::size_t count, std::uint64_t position) {
    while (true) {
        ssize_t got = ::pread(file.handle, into, count, static_cast<off_t>(position));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) FailOperation(host::DosErrorFor(errno, host::Operation::Read), Where("read", file));
    }
}

}  // namespace

namespace host {

void CloseAllFiles() {
    for (OpenFile& open : openFiles) {
        if (open.writing) {
            WriteOutWindow(open);
            CloseOutHoles(open);
        }
        ::close(open.handle);
    }
    openFiles.clear();
}

}  // namespace host

bool OpenExistingFile(std::string_view dosName, ByteFile& file) {
    host::Resolved where = host::Resolve(dosName, true);
    if (where.code != 0) return false;
    // Non-blocking, so that a FIFO found under the name cannot hold the run;
    // on the regular files kept the flag changes nothing.
    int handle = ::open(where.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat info;
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        return false;
    }
    Adopt(handle, info, dosName, file, false);
    return true;
}

bool CreateNewFile(std::string_view dosName, ByteFile& file) {
    host::Resolved where = host::Resolve(dosName, true);
    if (where.code != 0 && where.code != kFileNotFound) return false;
    // Opened without cutting it and without waiting for a reader, so that
    // what the name leads to is known before anything is cut: a FIFO or a
    // socket is refused, and so is a file the run holds open, whatever name
    // led to it (/dev/fd/N among them).
    int handle = ::open(where.path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (handle < 0) return false;
    struct stat info;
    bool fit = ::fstat(handle, &info) == 0 && !S_ISDIR(info.st_mode) && !S_ISFIFO(info.st_mode) &&
               !S_ISSOCK(info.st_mode) && !IsOpenFile(info);
    if (fit && S_ISREG(info.st_mode) && info.st_size != 0) fit = ::ftruncate(handle, 0) == 0;
    // The file stays non-blocking: a device that cannot take more at once
    // is waited on, as a console is.
    if (!fit) {
        ::close(handle);
        return false;
    }
    // The folder may hold a new entry now.
    host::ForgetFolder(where.directory);
    Adopt(handle, info, dosName, file, true);
    return true;
}

void CloseFile(ByteFile& file) {
    OpenFile& open = OpenFileOf(file);
    if (open.writing) {
        FlushWindow(open, file);
        if (!CloseOutHoles(open)) FailOperation(host::DosErrorFor(errno, host::Operation::Write), "close of " + file.name);
    }
    int handle = file.handle;
    Forget(handle);
    file.handle = -1;
    if (::close(handle) != 0) {
        FailOperation(host::DosErrorFor(errno, host::Operation::Other), "close of " + file.name);
    }
}

// Reads take their position with them, so positioning asks nothing of the host.
void SeekFile(ByteFile& file, std::uint32_t position) {
    OpenFile& open = OpenFileOf(file);
    // Regular files are written at their positions; other outputs are
    // written in order, and positioned by the host.
    if (open.writing && !open.regular) {
        FlushWindow(open, file);
        if (::lseek(file.handle, static_cast<off_t>(position), SEEK_SET) < 0) {
            FailOperation(156, "seek of " + file.name + " to " + std::to_string(position));
        }
        open.windowStart = position;
    }
    file.position = position;
}

// The size the file had when it was opened: the programs size only files
// they read, which do not change under them.
std::uint64_t FileSize(ByteFile& file) { return OpenFileOf(file).knownSize; }

std::size_t ReadBlockCounted(ByteFile& file, std::uint8_t* buffer, std::size_t count) {
    OpenFile& open = OpenFileOf(file);
    std::size_t total = 0;
    while (total < count) {
        std::uint64_t position = file.position;
        std::size_t wanted = count - total;
        std::size_t got = 0;
        if (position >= open.windowStart && position < open.windowStart + open.windowLength) {
            std::size_t offset = static_cast<std::size_t>(position - open.windowStart);
            got = std::min(wanted, open.windowLength - offset);
            std::copy_n(open.window.get() + offset, got, buffer + total);
        } else if (wanted >= kWindowSize) {
            got = ReadAt(file, buffer + total, wanted, position);
        } else {
            open.windowStart = WindowStartFor(position);
            open.windowLength = ReadAt(file, WindowOf(open), kWindowSize, open.windowStart);
            if (position >= open.windowStart + open.windowLength) break;
            continue;
        }
        if (got == 0) break;
        total += got;
        file.position += got;
    }
    return total;
}

void ReadBlock(ByteFile& file, std::uint8_t* buffer, std::size_t count) {
    std::uint64_t start = file.position;
    if (ReadBlockCounted(file, buffer, count) < count) {
        file.position = start;
        FailShortRead(file);
    }
}

std::uint64_t CopyRestOfFile(ByteFile& from, ByteFile& to) {
    OpenFile& target = OpenFileOf(to);
    std::uint64_t start = from.position;
    std::uint64_t end = std::max(start, OpenFileOf(from).knownSize);
    // A short text needs neither a large piece nor the host's map of its data.
    bool large = end - start > kBulkPiece;
    std::size_t pieceSize = large ? kBulkPiece : static_cast<std::size_t>(std::max<std::uint64_t>(end - start, 1));
    std::unique_ptr<std::uint8_t[]> piece = std::make_unique_for_overwrite<std::uint8_t[]>(pieceSize);
    std::uint64_t at = start;
    while (at < end) {
        // Only the stretches the input holds data in are read; its holes
        // become holes of a regular output, which is made long enough at
        // close. Any other output is given every byte.
        std::uint64_t dataStart = at;
        std::uint64_t dataEnd = end;
        if (target.regular && large) {
            off_t data = ::lseek(from.handle, static_cast<off_t>(at), SEEK_DATA);
            off_t hole = data < 0 ? -1 : ::lseek(from.handle, data, SEEK_HOLE);
            dataStart = data < 0 ? end : std::min(end, static_cast<std::uint64_t>(data));
            dataEnd = hole < 0 ? end : std::min(end, static_cast<std::uint64_t>(hole));
        }
        to.position += dataStart - at;
        from.position = dataStart;
        while (from.position < dataEnd) {
            std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, dataEnd - from.position));
            std::size_t got = ReadBlockCounted(from, piece.get(), wanted);
            WriteBlock(to, piece.get(), got);
            if (got < wanted) return from.position - start;  // the input ended sooner than its size said
        }
        at = std::max(dataEnd, dataStart);
    }
    // A hole at the end is kept by the file's length alone: once what comes
    // before it is stored, the file is made that long when it is closed.
    if (to.position > target.windowStart + target.windowLength) {
        FlushWindow(target, to);
        target.writtenEnd = std::max(target.writtenEnd, to.position);
    }
    return end - start;
}

void FailShortRead(ByteFile& file) { FailOperation(100, Where("read", file)); }

void WriteBlock(ByteFile& file, const std::uint8_t* buffer, std::size_t count) {
    OpenFile& open = OpenFileOf(file);
    if (count >= kWindowSize && open.regular) {
        // A large write goes straight to the file; zeros of a whole piece
        // are left as a hole.
        FlushWindow(open, file);
        if (!StoreAt(open, buffer, count, file.position, true)) {
            FailOperation(host::DosErrorFor(errno, host::Operation::Write),
                          "write of " + file.name + " offset " + std::to_string(open.failedAt));
        }
        file.position += count;
        open.windowStart = file.position;
        return;
    }
    while (count > 0) {
        // The window gathers what follows on the bytes it holds, up to the
        // next window boundary of the file.
        if (file.position != open.windowStart + open.windowLength) {
            FlushWindow(open, file);
            open.windowStart = file.position;
        }
        std::size_t room = static_cast<std::size_t>(WindowStartFor(open.windowStart) + kWindowSize - open.windowStart);
        std::size_t taken = std::min(count, room - open.windowLength);
        std::copy_n(buffer, taken, WindowOf(open) + open.windowLength);
        open.windowLength += taken;
        file.position += taken;
        buffer += taken;
        count -= taken;
        if (open.windowLength == room) FlushWindow(open, file);
    }
}

}  // namespace platform
