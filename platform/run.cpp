// The run, its command tail, its console and the run-time I/O error report:
// the same on every host.
#include "platform/dos_rules.h"
#include "platform/host_io.h"
#include "platform/rooms.h"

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

std::string ReportLine(int code, std::string_view location) {
    std::string line = "Runtime error ";
    line.append(std::to_string(code)).append(" at ").append(location).append(".\r\n");
    return line;
}

// A console write failed: the report goes to standard error, since the console
// itself cannot take it.
[[noreturn]] void FailConsole(int code) {
    run.consoleFailed = true;
    run.consoleBuffer.clear();
    host::WriteStandardError(ReportLine(
        code, run.console == ConsoleKind::TextScreen ? "write of the screen" : "write of standard output"));
    EndRun(code);
}

// What every end of a run does: what was written reaches its place.
void FinishRun() {
    if (!run.consoleFailed) FlushConsole();
    CloseAllFiles();
}

}  // namespace

void FailOperation(int code, std::string_view location) {
    WriteConsole(ReportLine(code, location));
    EndRun(code);
}

// ---- The run ----

int RunProgram(const std::vector<std::string>& hostArguments, ConsoleKind console, ProgramBody body) {
    run = RunState{};
    run.console = console;
    host::ResetPaths();
    ForgetFolderWalks();
    run.consoleClosed = !host::PrepareRun(console);
    run.arguments = SplitCommandTail(hostArguments);

    try {
        body();
        // A body that returns ends here, without a throw: unwinding costs a
        // short run more than its work.
        FinishRun();
        return 0;
    } catch (const RunEnded& ended) {
        return ended.exitCode;
    }
}

void EndRun(int exitCode) {
    FinishRun();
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
    if (run.consoleClosed) FailConsole(host::ClosedHandleError());
    int code = host::WriteConsoleBytes(run.console, run.consoleBuffer.data(), run.consoleBuffer.size());
    if (code != 0) FailConsole(code);
    run.consoleBuffer.clear();
}

void WriteMessage(std::string_view text) {
    FlushConsole();
    host::WriteStandardError(text);
}

// ---- Time ----

void Pause(int milliseconds) {
    FlushConsole();
    host::Sleep(milliseconds);
}

bool ConsoleIsWatched() { return host::IsTerminal(run.console); }

}  // namespace platform
