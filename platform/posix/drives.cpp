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

std::int64_t FreeSpace(std::string_view dosName) {
    std::string_view rest = dosName;
    if (!host::TakeDrive(rest)) return -1;
    // The folder that would hold the name, or the nearest one that exists.
    std::string folder;
    host::WalkFolders(dosName.substr(0, FolderPartLength(dosName, true)), true, folder);
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

}  // namespace platform
