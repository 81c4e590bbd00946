// Drives: C: is the host root and the only one that exists.
#include <sys/statvfs.h>

#include "platform/dos_rules.h"
#include "platform/posix/host.h"

namespace platform {

std::string CurrentDirectory(int drive) {
    if (drive != 0 && drive != 3) {
        if (drive < 1 || drive > 26) return {};
        return std::string(1, static_cast<char>('@' + drive)) + ":\\";
    }
    return "C:" + host::ShortFormOfWorkingDirectory();
}

namespace host {

bool NamesExistingDrive(std::string_view dosName) { return TakeDrive(dosName); }

std::int64_t FreeSpaceOf(const std::string& folder) {
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace host
}  // namespace platform
