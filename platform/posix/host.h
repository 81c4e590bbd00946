// What the rooms of the POSIX layer share; nothing outside platform/posix
// includes it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::host {

// ---- Errors and reports (run.cpp) ----

enum class Operation { Read, Write, Other };

// The DOS error number of a failed host call.
int DosErrorFor(int hostError, Operation operation);
// Writes all of text to a handle; false with errno set when it cannot.
bool WriteAll(int handle, const void* bytes, std::size_t count);
// Ends the run with the run-time I/O error report.
[[noreturn]] void FailOperation(int code, std::string_view location);

// ---- From a DOS name to a host path (paths.cpp) ----

// Forgets what an earlier run learnt of the host's folders.
void ResetPaths();

// The programs never change their working folder, so it is asked for once.
const std::string& WorkingDirectory();
std::string JoinHostPath(const std::string& directory, std::string_view entry);
bool IsHostDirectory(const std::string& path);

// Takes the drive off a DOS name; false for a drive other than C:.
bool TakeDrive(std::string_view& name);
// Where the last separator of a DOS name stands; the name ends its folder part.
std::size_t FolderPartLength(std::string_view name, bool slashSeparates);

// What a walk knows of the folder it has reached, when it saw it itself.
struct ReachedFolder {
    std::string path;
    struct stat info;
    bool infoKnown = false;
};

// Walks the folders of a DOS folder part (drive, then components that each
// end in a separator). On failure the folder is the deepest one reached.
bool WalkFolders(std::string_view folders, bool slashSeparates, ReachedFolder& folder);

struct Resolved {
    int code = 0;           // 0, kFileNotFound or kPathNotFound
    std::string directory;  // the host directory that holds the last component
    std::string path;       // host path of the last component (as found, or as typed)
};

// Resolves a whole DOS name to the host path of what it names.
Resolved Resolve(std::string_view name, bool slashSeparates);

// ---- Open files (files.cpp) ----

// At the end of a run, as DOS would leave them: what was written is on disk.
void CloseAllFiles();

}  // namespace platform::host
