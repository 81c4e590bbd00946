// The host's side of the run: standard handles, signals and the memory a
// run frees.
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {

#if defined(__GLIBC__)
// Memory a run frees stays with it for its later allocations, up to this
// much: handing it back to the host piece by piece, as the file windows are
// freed, cost a short run more than its own work, and the host takes it all
// back at the end at a fraction of that.
constexpr int kFreedMemoryKept = 64 << 20;
#endif

// A run started with standard output or standard error closed would hand
// their numbers to the files it opens, and its console lines would land in
// them. The slot is held by /dev/null, and the console is known to be closed.
bool PrepareRun(ConsoleKind console) {
    // A closed pipe or a file-size limit is a failed write that is reported,
    // not a death without a word.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
    ::mallopt(M_TRIM_THRESHOLD, kFreedMemoryKept);
#endif
    bool consoleOpen = true;
    for (int handle : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(handle, F_GETFD) != -1) continue;
        int placeholder = ::open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != handle) {
            ::dup2(placeholder, handle);
            ::close(placeholder);
        }
        if (handle == ConsoleHandle(console)) consoleOpen = false;
    }
    return consoleOpen;
}

}  // namespace platform::host
