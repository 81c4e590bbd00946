// The host's side of the run: standard handles, error numbers, text.
#include <algorithm>

#include "platform/windows/host.h"

#include <shellapi.h>

namespace platform {

std::vector<std::string> CommandWords(int, char**) {
    // The host's own command line, so that names outside the code page of
    // the C runtime's argv reach the programs whole.
    int count = 0;
    LPWSTR* words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; words != nullptr && i < count; ++i) result.push_back(host::Narrow(words[i]));
    if (words != nullptr) ::LocalFree(words);
    return result;
}

}  // namespace platform

namespace platform::host {

namespace {

HANDLE ConsoleHandle(ConsoleKind console) {
    return ::GetStdHandle(console == ConsoleKind::TextScreen ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
}

bool IsOpenHandle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool WriteAllTo(HANDLE handle, const char* bytes, std::size_t count, DWORD& error) {
    while (count > 0) {
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(handle, bytes, piece, &written, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        if (written == 0) {
            error = ERROR_DISK_FULL;
            return false;
        }
        bytes += written;
        count -= written;
    }
    return true;
}

}  // namespace

bool PrepareRun(ConsoleKind console) {
    // A drive that is not ready fails the call that asks for it, with no
    // box on the screen that waits for a person.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    return IsOpenHandle(ConsoleHandle(console));
}

// The handles are written as they are, without the C runtime's text mode,
// so that every line ends in the one CR LF the programs write.
int WriteConsoleBytes(ConsoleKind console, const char* bytes, std::size_t count) {
    DWORD error = 0;
    return WriteAllTo(ConsoleHandle(console), bytes, count, error) ? 0 : DosErrorFor(error, Operation::Write);
}

void WriteStandardError(std::string_view text) {
    HANDLE handle = ::GetStdHandle(STD_ERROR_HANDLE);
    DWORD error = 0;
    if (IsOpenHandle(handle)) WriteAllTo(handle, text.data(), text.size(), error);
}

int ClosedHandleError() { return 6; }

bool IsTerminal(ConsoleKind console) {
    DWORD mode = 0;
    HANDLE handle = ConsoleHandle(console);
    return IsOpenHandle(handle) && ::GetFileType(handle) == FILE_TYPE_CHAR && ::GetConsoleMode(handle, &mode);
}

void Sleep(int milliseconds) {
    if (milliseconds > 0) ::Sleep(static_cast<DWORD>(milliseconds));
}

// Codes up to 18 are DOS's own; the critical errors from 19 (write-protected)
// to 31 (general failure) are the run-time library's 150 to 162.
int DosErrorFor(DWORD hostError, Operation operation) {
    switch (hostError) {
        case ERROR_HANDLE_DISK_FULL: case ERROR_DISK_FULL: case ERROR_FILE_TOO_LARGE:
        case ERROR_BROKEN_PIPE: case ERROR_NO_DATA: return 101;
        case ERROR_OUTOFMEMORY: return 8;
        case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return 5;
        case ERROR_NEGATIVE_SEEK: return 156;
        case ERROR_IO_DEVICE: return operation == Operation::Read ? 161 : 160;
        default: break;
    }
    if (hostError >= 1 && hostError <= 18) return static_cast<int>(hostError);
    if (hostError >= 19 && hostError <= 31) return static_cast<int>(hostError) + 131;
    return 162;
}

std::wstring Wide(std::string_view text) {
    if (text.empty()) return {};
    int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Narrow(std::wstring_view text) {
    if (text.empty()) return {};
    int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

}  // namespace platform::host
