// The console's handles and the host's error numbers, as every POSIX-like
// host has them (WASI's libc too).
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform {

// Gives the rest of the layer its console output, its pauses and the host's command line, and
// turns errno into DOS error numbers. Both console writers go through WriteAll, which leaves the
// cause of a failure in errno; WriteConsoleBytes hands that cause to DosErrorFor at once, while
// WriteStandardError drops it.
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

bool IsTerminal(ConsoleKind console) { return ::isatty(ConsoleHandle(console)) == 1; }

void Sleep(int milliseconds) {
    // nanosleep refuses a nanosecond part of a billion or more, so whole seconds are split off:
    // 1500 becomes 1 s and 500000000 ns.
    timespec wanted{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // An interrupted sleep leaves the time still to go in wanted, so a signal does not start the
    // pause afresh.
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
            // A write that takes nothing sets no errno; without this the callers would map a stale
            // one instead of reporting 101.
            errno = ENOSPC;
            return false;
        }
        text += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace platform::host
