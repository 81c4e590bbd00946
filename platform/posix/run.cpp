// The host's side of the run: standard handles, signals, error numbers.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {

namespace {

int ConsoleHandle(ConsoleKind console) { return console == ConsoleKind::TextScreen ? STDERR_FILENO : STDOUT_FILENO; }

}  // namespace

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

namespace platform {

std::vector<std::string> CommandWords(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

}  // namespace platform

namespace platform::host {

int WriteConsoleBytes(ConsoleKind console, const char* bytes, std::size_t count) {
    return WriteAll(ConsoleHandle(console), bytes, count) ? 0 : DosErrorFor(errno, Operation::Write);
}

void WriteStandardError(std::string_view text) { WriteAll(STDERR_FILENO, text.data(), text.size()); }

int ClosedHandleError() { return DosErrorFor(EBADF, Operation::Write); }

void Sleep(int milliseconds) {
    timespec wanted{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
    }
}

int DosErrorFor(int hostError, Operation operation) {
    switch (hostError) {
        case ENOSPC: case EFBIG: case EDQUOT: case EPIPE: return 101;
        case ENOENT: return 2;
        case ENOTDIR: return 3;
        case EMFILE: case ENFILE: return 4;
        case EACCES: case EPERM: return 5;
        case EBADF: return 6;
        case ENOMEM: return 8;
        case EROFS: return 150;
        case ENXIO: case ENODEV: return 152;
        case ESPIPE: return 156;
        case EIO: return operation == Operation::Read ? 161 : 160;
        default: return 162;
    }
}

bool WriteAll(int handle, const void* bytes, std::size_t count) {
    auto text = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t written = ::write(handle, text, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            // A handle the host left non-blocking is waited on until it can
            // take more; a reader that goes away makes the write fail.
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{handle, POLLOUT, 0};
                if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
                continue;
            }
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        text += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace platform::host
