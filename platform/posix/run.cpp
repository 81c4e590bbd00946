// The run, its command tail, its console and the run-time I/O error report.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_rules.h"
#include "platform/posix/host.h"

namespace platform {
namespace {

constexpr std::size_t kConsoleBufferSize = 16384;

struct RunState {
    std::vector<std::string> arguments;
    ConsoleKind console = ConsoleKind::StandardOutput;
    std::string consoleBuffer;
    bool consoleFailed = false;  // a failed console write is reported once
    bool consoleClosed = false;  // the run started without its console handle
};

RunState run;

int ConsoleHandle() { return run.console == ConsoleKind::TextScreen ? STDERR_FILENO : STDOUT_FILENO; }

std::string ReportLine(int code, std::string_view location) {
    return "Runtime error " + std::to_string(code) + " at " + std::string(location) + ".\r\n";
}

// A console write failed: the report goes to standard error, since the console
// itself cannot take it.
[[noreturn]] void FailConsole(int hostError) {
    int code = host::DosErrorFor(hostError, host::Operation::Write);
    run.consoleFailed = true;
    run.consoleBuffer.clear();
    std::string line = ReportLine(code, run.console == ConsoleKind::TextScreen ? "write of the screen"
                                                                              : "write of standard output");
    host::WriteAll(STDERR_FILENO, line.data(), line.size());
    EndRun(code);
}

// A run started with standard output or standard error closed would hand
// their numbers to the files it opens, and its console lines would land in
// them. The slot is held by /dev/null, and the console is known to be closed.
void HoldStandardHandles() {
    for (int handle : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(handle, F_GETFD) != -1) continue;
        int placeholder = ::open("/dev/null", O_RDONLY);
        if (placeholder >= 0 && placeholder != handle) {
            ::dup2(placeholder, handle);
            ::close(placeholder);
        }
        if (handle == ConsoleHandle()) run.consoleClosed = true;
    }
}

}  // namespace

namespace host {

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

void FailOperation(int code, std::string_view location) {
    WriteConsole(ReportLine(code, location));
    EndRun(code);
}

}  // namespace host

// ---- The run ----

int RunProgram(const std::vector<std::string>& hostArguments, ConsoleKind console, ProgramBody body) {
    run = RunState{};
    run.console = console;
    host::ResetPaths();
    // A closed pipe or a file-size limit is a failed write that is reported,
    // not a death without a word.
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGXFSZ, SIG_IGN);
    HoldStandardHandles();
    run.arguments = SplitCommandTail(hostArguments);

    try {
        body();
        EndRun(0);
    } catch (const RunEnded& ended) {
        return ended.exitCode;
    }
}

void EndRun(int exitCode) {
    if (!run.consoleFailed) FlushConsole();
    host::CloseAllFiles();
    throw RunEnded{exitCode};
}

// ---- Command tail ----

int ArgumentCount() { return static_cast<int>(run.arguments.size()); }

std::string Argument(int n) {
    if (n < 1 || n > ArgumentCount()) return {};
    return run.arguments[static_cast<std::size_t>(n - 1)];
}

// ---- Console ----

ConsoleKind CurrentConsole() { return run.console; }

// Standard output is buffered; KELDOR's text screen is not: each write
// reaches it at once, and one that fails ends the run before anything more
// happens to the files.
void WriteConsole(std::string_view text) {
    if (run.consoleFailed) return;
    run.consoleBuffer.append(text);
    if (run.console == ConsoleKind::TextScreen || run.consoleBuffer.size() >= kConsoleBufferSize) FlushConsole();
}

void FlushConsole() {
    if (run.consoleFailed || run.consoleBuffer.empty()) return;
    if (run.consoleClosed) FailConsole(EBADF);
    if (!host::WriteAll(ConsoleHandle(), run.consoleBuffer.data(), run.consoleBuffer.size())) FailConsole(errno);
    run.consoleBuffer.clear();
}

// ---- Time ----

void Pause(int milliseconds) {
    FlushConsole();
    timespec wanted{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
