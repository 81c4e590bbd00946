// The host's side of the run: standard handles and signals.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {

// A run started with standard output or standard error closed would hand
// their numbers to the files it opens, and its console lines would land in
// them. The slot is held by /dev/null, and the console is known to be closed.
bool PrepareRun(ConsoleKind console) {
    // A closed pipe or a file-size limit is a failed write that is reported,
    // not a death without a word.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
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
