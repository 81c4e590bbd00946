// Opening on WASI: files of the preopened folder alone, no FIFOs to wait
// on and no locks (the embedder runs one command at a time over its
// folder), and no holes that the host would tell.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {

int OpenNative(const std::string& path, Access access, OpenedFile& opened) {
    int flags = O_RDONLY;
    if (access == Access::Write) flags = O_WRONLY | O_CREAT;
    int handle = ::open(path.c_str(), flags, 0666);
    // A folder opens for looking at only.
    if (handle < 0 && access == Access::Identify && errno == EISDIR) handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (handle < 0) return DosErrorFor(errno, Operation::Other);
    return DescribeOpened(handle, opened);
}

void NextDataStretch(NativeHandle, std::uint64_t at, std::uint64_t end, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
    dataStart = at;
    dataEnd = end;
}

}  // namespace platform::host
