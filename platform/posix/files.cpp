// The file primitives: opening without waiting, reading and writing at
// positions, lengths, holes and attributes.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {
namespace {

FileKind KindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    return FileKind::Other;
}

FileIdentity IdentityOf(const struct stat& info) {
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

int OpenNative(const std::string& path, Access access, OpenedFile& opened) {
    // Non-blocking, so that a FIFO found under the name cannot hold the run;
    // on the regular files kept the flag changes nothing, and a device that
    // cannot take more at once is waited on, as a console is.
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (access == Access::Read) flags |= O_RDONLY;
    if (access == Access::Write) flags |= O_WRONLY | O_CREAT;
    if (access == Access::Identify) flags |= O_PATH;
    int handle = ::open(path.c_str(), flags, 0666);
    if (handle < 0) return DosErrorFor(errno, Operation::Other);
    struct stat info;
    if (::fstat(handle, &info) != 0) {
        int code = DosErrorFor(errno, Operation::Other);
        ::close(handle);
        return code;
    }
    opened.id = handle;
    opened.native = handle;
    opened.identity = IdentityOf(info);
    opened.size = static_cast<std::uint64_t>(info.st_size);
    opened.kind = KindOf(info.st_mode);
    // Two runs that wrote one file at once would leave it neither's. A file
    // system that keeps no locks holds the file for nobody.
    if (access == Access::Write && opened.kind == FileKind::Regular && ::flock(handle, LOCK_EX | LOCK_NB) != 0 &&
        errno == EWOULDBLOCK) {
        ::close(handle);
        return 5;
    }
    return 0;
}

bool IsStandardHandle(const FileIdentity& identity) {
    for (int handle : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat info;
        if (::fstat(handle, &info) == 0 && IdentityOf(info) == identity) return true;
    }
    return false;
}

int AttributesOf(const std::string& path, std::uint16_t& attributes) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return kFileNotFound;
    std::uint16_t found = 0;
    if (S_ISDIR(info.st_mode)) found |= kAttributeDirectory;
    if (S_ISREG(info.st_mode)) found |= kAttributeArchive;
    if (::access(path.c_str(), W_OK) != 0) found |= kAttributeReadOnly;
    std::string_view last = std::string_view(path).substr(path.find_last_of('/') + 1);
    if (!last.empty() && last.front() == '.' && last != "." && last != "..") found |= kAttributeHidden;
    attributes = found;
    return 0;
}

int ReadNativeAt(NativeHandle file, std::uint8_t* into, std::size_t count, std::uint64_t position, std::size_t& got) {
    while (true) {
        ssize_t read = ::pread(file, into, count, static_cast<off_t>(position));
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return 0;
        }
        if (errno != EINTR) return DosErrorFor(errno, Operation::Read);
    }
}

int WriteNativeAt(NativeHandle file, const std::uint8_t* bytes, std::size_t count, std::uint64_t& position) {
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

}  // namespace platform::host
