// What the rooms of the POSIX layer share; nothing outside platform/posix
// includes it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_io.h"
#include "platform/name_steps.h"
#include "platform/platform.h"

namespace platform::host {

// ---- Errors and reports (run.cpp) ----

enum class Operation { Read, Write, Other };

// The DOS error number of a failed host call.
int DosErrorFor(int hostError, Operation operation);
// Writes all of text to a handle; false with errno set when it cannot.
bool WriteAll(int handle, const void* bytes, std::size_t count);

// ---- From a DOS name to a host path (paths.cpp) ----

// The programs never change their working folder, so it is asked for once.
const std::string& WorkingDirectory();
std::string JoinHostPath(const std::string& directory, std::string_view entry);
bool IsHostDirectory(const std::string& path);

// Takes the drive off a DOS name; false for a drive other than C:.
bool TakeDrive(std::string_view& name);

// The folder a walk has reached, as a host path.
struct ReachedFolder {
    std::string path;
};

// An entry of a host folder: its host name, its short name, and what the
// folder's listing says it is.
struct FoundEntry {
    std::string hostName;
    std::string shortName;
    std::uint8_t flags = 0;
};
constexpr std::uint8_t kEntryRegular = 1;
constexpr std::uint8_t kEntryDirectory = 2;
constexpr std::uint8_t kEntryAskHost = 4;  // a link, or of a type not told
constexpr std::uint8_t kEntryHidden = 8;

// The entry a DOS component names in a host folder (exact spelling, then
// short name, then the first equal but for case), reading the folder once a
// run at most.
bool FindEntry(const std::string& directory, std::string_view component, FoundEntry& found);
// Reads a folder's listing unless the run has it; false when it cannot be read.
bool ReadFolder(const std::string& directory);
// The entries of a folder in the order of their short names: the one at
// position, which then moves on; false past the last.
bool ForEachEntry(const std::string& directory, std::size_t& position, FoundEntry& found);
// A folder the run has changed: its listing is read again when needed.
void ForgetFolder(const std::string& directory);
// The working folder with every component written as its short name:
// \HOME\ANN\MYDOCU~1, or \ at the root.
std::string ShortFormOfWorkingDirectory();

// Walks the folders of a DOS folder part (drive, then components that each
// end in a separator). On failure the folder is the deepest one reached.
bool WalkFolders(std::string_view folders, bool slashSeparates, ReachedFolder& folder);

using Resolved = ResolvedName<std::string>;

// Resolves a whole DOS name to the host path of what it names.
Resolved Resolve(std::string_view name, bool slashSeparates);

}  // namespace platform::host
