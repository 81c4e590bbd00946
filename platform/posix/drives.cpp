// Drives: C: is the host root and the only one that exists.
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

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
    host::ReachedFolder folder;
    host::WalkFolders(dosName.substr(0, FolderPartLength(dosName, true)), true, folder);
    struct statvfs info;
    if (::statvfs(folder.path.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

bool IsSameFile(std::string_view dosNameA, std::string_view dosNameB) {
    host::Resolved a = host::Resolve(dosNameA, true);
    if (a.code != 0) return false;
    // The first file is held open while the second name is looked at, so
    // that a name which leads to it only once it is open (/dev/fd/N) is
    // seen to be it.
    int handle = ::open(a.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat infoA, infoB;
    bool knownA = handle >= 0 ? ::fstat(handle, &infoA) == 0 : ::stat(a.path.c_str(), &infoA) == 0;
    host::Resolved b = host::Resolve(dosNameB, true);
    bool same = knownA && b.code == 0 && ::stat(b.path.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
                infoA.st_ino == infoB.st_ino;
    if (handle >= 0) ::close(handle);
    return same;
}

}  // namespace platform
