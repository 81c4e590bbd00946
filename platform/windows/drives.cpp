// Drives: every letter the host lists, each with its own current folder.
#include "platform/dos_rules.h"
#include "platform/windows/host.h"

namespace platform {

std::string CurrentDirectory(int drive) {
    if (drive == 0) drive = host::CurrentDrive();
    if (drive < 1 || drive > 26) return {};
    std::string letter(1, static_cast<char>('@' + drive));
    if (!host::DriveExists(drive)) return letter + ":\\";
    return letter + ":" + host::ShortFormOfCurrentFolder(drive);
}

std::int64_t FreeSpace(std::string_view dosName) {
    std::string_view rest = dosName;
    if (!host::DriveExists(host::TakeDrive(rest))) return -1;
    // The folder that would hold the name, or the nearest one that exists.
    std::wstring path;
    host::WalkFolders(dosName.substr(0, FolderPartLength(dosName, true)), true, path);
    if (path.empty() || path.back() != L'\\') path += L'\\';
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(host::ForHost(path).c_str(), &available, &total, &free)) return 0;
    return static_cast<std::int64_t>(available.QuadPart);
}

}  // namespace platform
