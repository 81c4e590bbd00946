// What the rooms of the Windows layer share; nothing outside
// platform/windows includes it.
#pragma once

#include "platform/windows/host_headers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_io.h"
#include "platform/name_steps.h"
#include "platform/platform.h"

namespace platform::host {

// ---- Errors and text (run.cpp) ----

enum class Operation { Read, Write, Other };

// The DOS error number of a failed host call.
int DosErrorFor(DWORD hostError, Operation operation);
// Names cross to the host in UTF-16 and come back in UTF-8.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// ---- From a DOS name to a host path (paths.cpp) ----

// Drives are numbered as DOS numbers them: 1 is A:, 3 is C:.
bool DriveExists(int drive);
int CurrentDrive();
// Takes the drive off a DOS name and tells its number (the current drive
// when the name has none).
int TakeDrive(std::string_view& name);
// A drive's current folder as a host path: "Z:\TMP\WP", or "Z:\" at its root.
std::wstring CurrentFolderOf(int drive);
// The form of a host path that the host's calls take: long paths get the
// prefix that lifts the host's limit of 260 characters.
std::wstring ForHost(const std::wstring& path);
// An entry's host name (UTF-8) joined to a host folder.
std::wstring JoinHostPath(const std::wstring& folder, std::string_view entry);

// An entry of a host folder: its host name, its short name and its DOS
// attribute bits.
struct FoundEntry {
    std::string hostName;
    std::string shortName;
    DWORD attributes = 0;
};

// The entry a DOS component names in a host folder: the host's own look-up
// (its names without regard to case, and the volume's short names), then
// the aliases of the entries the volume keeps no short name for.
bool FindEntry(const std::wstring& folder, std::string_view component, FoundEntry& found);
// The entries of a folder in the order of their short names: the one at
// position, which then moves on; false past the last or when the folder
// cannot be read. The folder is read once a run.
bool ForEachEntry(const std::wstring& folder, std::size_t& position, FoundEntry& found);
// A folder the run has changed: its listing is read again when needed.
void ForgetFolder(const std::wstring& folder);
// A drive's current folder with every component written as its short name:
// \TMP\MYDOCU~1, or \ at the root.
std::string ShortFormOfCurrentFolder(int drive);

// The folder a walk has reached, as a host path.
struct ReachedFolder {
    std::wstring path;
};

// Walks the folders of a DOS folder part (drive, then components that each
// end in a separator). On failure the folder is the deepest one reached.
bool WalkFolders(std::string_view folders, bool slashSeparates, ReachedFolder& folder);

using Resolved = ResolvedName<std::wstring>;

// Resolves a whole DOS name to the host path of what it names.
Resolved Resolve(std::string_view name, bool slashSeparates);

// The identity of an open file: its volume's serial number and its index.
bool IdentityOf(HANDLE file, FileIdentity& identity);

}  // namespace platform::host
