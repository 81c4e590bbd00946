// Opening and creating files, and the primitives their windows read and
// write through.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_io.h"
#include "platform/posix/host.h"

namespace platform {
namespace {

host::OpenedFile OpenedFrom(int handle, const struct stat& info) {
    host::OpenedFile opened;
    opened.id = handle;
    opened.native = handle;
    opened.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    opened.size = static_cast<std::uint64_t>(info.st_size);
    opened.regular = S_ISREG(info.st_mode);
    return opened;
}

}  // namespace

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
    host::AdoptFile(OpenedFrom(handle, info), dosName, file, false);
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
               !S_ISSOCK(info.st_mode) && !host::IsOpenFile(OpenedFrom(handle, info).identity);
    if (fit && S_ISREG(info.st_mode) && info.st_size != 0) fit = ::ftruncate(handle, 0) == 0;
    // The file stays non-blocking: a device that cannot take more at once
    // is waited on, as a console is.
    if (!fit) {
        ::close(handle);
        return false;
    }
    // The folder may hold a new entry now.
    host::ForgetFolder(where.directory);
    host::OpenedFile opened = OpenedFrom(handle, info);
    opened.size = 0;
    host::AdoptFile(opened, dosName, file, true);
    return true;
}

namespace host {

int ReadAt(NativeHandle file, std::uint8_t* into, std::size_t count, std::uint64_t position, std::size_t& got) {
    while (true) {
        ssize_t read = ::pread(file, into, count, static_cast<off_t>(position));
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return 0;
        }
        if (errno != EINTR) return DosErrorFor(errno, Operation::Read);
    }
}

int WriteAt(NativeHandle file, const std::uint8_t* bytes, std::size_t count, std::uint64_t& position) {
    while (count > 0) {
        ssize_t written = ::pwrite(file, bytes, count, static_cast<off_t>(position));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return written == 0 ? 101 : DosErrorFor(errno, Operation::Write);
        bytes += written;
        count -= static_cast<std::size_t>(written);
        position += static_cast<std::uint64_t>(written);
    }
    return 0;
}

int WriteInOrder(NativeHandle file, const std::uint8_t* bytes, std::size_t count) {
    return WriteAll(file, bytes, count) ? 0 : DosErrorFor(errno, Operation::Write);
}

int MoveTo(NativeHandle file, std::uint64_t position) {
    return ::lseek(file, static_cast<off_t>(position), SEEK_SET) < 0 ? 156 : 0;
}

int SetLength(NativeHandle file, std::uint64_t length) {
    return ::ftruncate(file, static_cast<off_t>(length)) == 0 ? 0 : DosErrorFor(errno, Operation::Write);
}

int CloseNative(NativeHandle file) { return ::close(file) == 0 ? 0 : DosErrorFor(errno, Operation::Other); }

void NextDataStretch(NativeHandle file, std::uint64_t at, std::uint64_t end, std::uint64_t& dataStart,
                     std::uint64_t& dataEnd) {
    off_t data = ::lseek(file, static_cast<off_t>(at), SEEK_DATA);
    off_t hole = data < 0 ? -1 : ::lseek(file, data, SEEK_HOLE);
    dataStart = data < 0 ? end : std::min(end, static_cast<std::uint64_t>(data));
    dataEnd = hole < 0 ? end : std::min(end, static_cast<std::uint64_t>(hole));
}

}  // namespace host
}  // namespace platform
