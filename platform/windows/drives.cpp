// Drives: every letter the host lists, each with its own current folder.
#include "platform/dos_rules.h"
#include "platform/windows/host.h"

namespace platform {

// Answers questions about drives by number, 1 for A: to 26 for Z:, where 0 asks for the current
// one; '@' + 3 gives 'C', and a drive that does not exist reads as its bare root.
std::string CurrentDirectory(int drive) {
    if (drive == 0) drive = host::CurrentDrive();
    if (drive < 1 || drive > 26) return {};
    std::string letter(1, static_cast<char>('@' + drive));
    if (!host::DriveExists(drive)) return letter + ":\\";
    return letter + ":" + host::ShortFormOfCurrentFolder(drive);
}

namespace host {

bool NamesExistingDrive(std::string_view dosName) { return DriveExists(TakeDrive(dosName)); }

std::int64_t FreeSpaceOf(const std::wstring& folder) {
    std::wstring path = folder;
    if (path.empty() || path.back() != L'\\') path += L'\\';
    ULARGE_INTEGER available{}, total{}, free{};
    // A failed query counts as no room at all.
    if (!::GetDiskFreeSpaceExW(ForHost(path).c_str(), &available, &total, &free)) return 0;
    return static_cast<std::int64_t>(available.QuadPart);
}

}  // namespace host
}  // namespace platform
