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
    host::ReachedFolder folder;
    host::WalkFolders(dosName.substr(0, FolderPartLength(dosName, true)), true, folder);
    std::wstring path = folder.path;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    ULARGE_INTEGER available{}, total{}, free{};
    if (!::GetDiskFreeSpaceExW(host::ForHost(path).c_str(), &available, &total, &free)) return 0;
    return static_cast<std::int64_t>(available.QuadPart);
}

namespace {

// Opened only to be told apart: folders too, and whatever shares them.
HANDLE OpenToIdentify(const std::wstring& path) {
    return ::CreateFileW(host::ForHost(path).c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

}  // namespace

bool IsSameFile(std::string_view dosNameA, std::string_view dosNameB) {
    host::Resolved a = host::Resolve(dosNameA, true);
    if (a.code != 0) return false;
    // The first file is held open while the second name is looked at.
    HANDLE first = OpenToIdentify(a.path);
    if (first == INVALID_HANDLE_VALUE) return false;
    host::FileIdentity identityA, identityB;
    bool same = false;
    host::Resolved b = host::Resolve(dosNameB, true);
    if (host::IdentityOf(first, identityA) && b.code == 0) {
        HANDLE second = OpenToIdentify(b.path);
        if (second != INVALID_HANDLE_VALUE) {
            same = host::IdentityOf(second, identityB) && identityA == identityB;
            ::CloseHandle(second);
        }
    }
    ::CloseHandle(first);
    return same;
}

}  // namespace platform
