// Opening without waiting and with a lock, and the holes of sparse files.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {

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
    if (int code = DescribeOpened(handle, opened); code != 0) return code;
    // Two runs that wrote one file at once would leave it neither's. A file
    // system that keeps no locks holds the file for nobody.
    if (access == Access::Write && opened.kind == FileKind::Regular && ::flock(handle, LOCK_EX | LOCK_NB) != 0 &&
        errno == EWOULDBLOCK) {
        ::close(handle);
        return 5;
    }
    return 0;
}

void NextDataStretch(NativeHandle file, std::uint64_t at, std::uint64_t end, std::uint64_t& dataStart,
                     std::uint64_t& dataEnd) {
    off_t data = ::lseek(file, static_cast<off_t>(at), SEEK_DATA);
    off_t hole = data < 0 ? -1 : ::lseek(file, data, SEEK_HOLE);
    dataStart = data < 0 ? end : std::min(end, static_cast<std::uint64_t>(data));
    dataEnd = hole < 0 ? end : std::min(end, static_cast<std::uint64_t>(hole));
}

}  // namespace platform::host
