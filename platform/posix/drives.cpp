// The free space of drive C:, the host's file system.
#include <sys/statvfs.h>

#include "platform/posix/host.h"

namespace platform::host {

std::int64_t FreeSpaceOf(const std::string& folder) {
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace platform::host
