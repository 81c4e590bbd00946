// The file primitives every POSIX-like host has alike (WASI's libc too):
// what a file is, reading and writing at positions, lengths and attributes.
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {

// Wraps the host's calls on handles and paths, most of them answering with 0 or a DOS error
// number. DescribeOpened records what a handle just opened leads to, using KindOf and IdentityOf.
// ReadNativeAt and WriteNativeAt take explicit positions and leave the handle's own offset alone;
// WriteInOrder writes at that offset, which MoveTo sets.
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

int DescribeOpened(int handle, OpenedFile& opened) {
    struct stat info;
    if (::fstat(handle, &info) != 0) {
        // Taken before the close, which may change errno. The handle is gone after a failure, so
        // the caller must not close it again.
        int code = DosErrorFor(errno, Operation::Other);
        ::close(handle);
        return code;
    }
    opened.id = handle;
    opened.native = handle;
    opened.identity = IdentityOf(info);
    opened.size = static_cast<std::uint64_t>(info.st_size);
#ifdef __wasi__
    opened.held = opened.size;  // WASI's stat gives no blocks
#else
    opened.held = static_cast<std::uint64_t>(info.st_blocks) * 512;
#endif
    opened.kind = KindOf(info.st_mode);
    return 0;
}

// Device and inode are compared, not names, so a file that output is redirected to is known under
// any path; a closed handle fails fstat and is passed over.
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
    // Without a slash, npos + 1 wraps to 0 and the whole path is the name; a path ending in a
    // slash leaves last empty, hence the test before front().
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

// position moves with each piece written, so after a failure it tells how far the bytes got: 100
// bytes from 0 that stop after 60 leave it at 60.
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

// Not tried again on EINTR: Linux has freed the handle by then, and its number may already be
// another file's.
int CloseNative(NativeHandle file) { return ::close(file) == 0 ? 0 : DosErrorFor(errno, Operation::Other); }

}  // namespace platform::host
