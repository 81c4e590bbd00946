// What the rooms that every host shares give each other: names resolved to
// host paths (names.cpp), the run's open files (open_files.cpp) and the end
// of a run that failed (run.cpp). The hosts include nothing of it.
#pragma once

#include <string>
#include <string_view>

#include "platform/host_io.h"

namespace platform {

struct Resolved {
    int code = 0;              // 0, kFileNotFound or kPathNotFound
    host::HostPath directory;  // the host folder that holds the last component
    host::HostPath path;       // host path of the last component (as found, or as typed)
    std::string lastName;      // the last component's host name (as found, or as typed)
    bool hidden = false;       // the entry found is hidden by the host's rule
    bool device = false;       // the last component is a DOS device name, which names no file
};

Resolved Resolve(std::string_view name, bool slashSeparates);
// Forgets the folder parts walked, at the start of a run.
void ForgetFolderWalks();

// Ends the run with the run-time I/O error report.
[[noreturn]] void FailOperation(int code, std::string_view location);

// At the end of a run, as DOS would leave them: what was written is on disk.
void CloseAllFiles();

}  // namespace platform
