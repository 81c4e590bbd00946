// Runs the programs on Windows: a process with its standard handles
// redirected to files or a pipe, in the folder the test asks for.
#include "platform/windows/host_headers.h"

#include <filesystem>
#include <random>
#include <stdexcept>

#include "tests/run_program.h"

namespace testing_support {

namespace {

// Both calls pass the text's size, so the counted length includes no terminator and the result is
// exactly as long as its text: the two UTF-8 bytes of an e with an accent become one wide
// character. Empty text returns early because the host's call treats a length of 0 as an error.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// The way back from Wide, in the same two steps: the first call only counts the UTF-8 bytes, the
// second writes them into a string of that size.
std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                       nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                          nullptr);
    return narrow;
}

// One word of a command line, quoted as the host's own splitter reads it.
std::wstring Quoted(const std::wstring& word) {
    // A word without blank, tab or quote goes as it is, backslashes included. An empty word must
    // still be quoted, or the argument would vanish from the command line.
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are held back until the next character is known, for they are special only
        // before a quote. One backslash and a quote become three backslashes and the quote; one
        // before a letter stays one.
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

// The handle is marked inheritable because CreateProcessW passes on only such handles. Both
// dispositions used in Run need a file that is there already, so a missing file throws here and
// INVALID_HANDLE_VALUE is never returned.
HANDLE Inheritable(const std::wstring& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE handle = ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + Narrow(path));
    return handle;
}

// With a unique number of 0, GetTempFileNameW also creates the file, which is why Run can open it
// with TRUNCATE_EXISTING.
std::wstring CaptureFile() {
    wchar_t folder[MAX_PATH + 1];
    wchar_t name[MAX_PATH + 1];
    if (::GetTempPathW(MAX_PATH, folder) == 0 || ::GetTempFileNameW(folder, L"wp", 0, name) == 0) {
        throw std::runtime_error("no capture file");
    }
    return name;
}

// Works once for each path, as the file is deleted after it is read. ReadFile is the one of
// testing_support, which hides the Win32 function of that name here.
std::string ReadCapture(const std::wstring& path) {
    fixture::Bytes bytes = ReadFile(Narrow(path));
    ::DeleteFileW(path.c_str());
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// False tells the test to skip itself; the RunResult is left as it was.
bool RunWithPrivateTmpfs(const std::string&, const std::string&, const std::string&, const std::string&, RunResult&) {
    return false;
}

bool CanRunAsOtherUser() { return false; }

// The peak is not told here (wine tells none).
bool MeasuresPeakMemory() { return false; }

bool MakeFifo(const std::string&) { return false; }

// handle keeps its initial -1, so held() is false, as the header says for a host without FIFOs.
FifoReader::FifoReader(const std::string&) {}

FifoReader::~FifoReader() = default;

FifoWriter::FifoWriter(const std::string&, const std::string&) {}

FifoWriter::~FifoWriter() = default;

std::uint64_t StoredBytes(const std::string& path) {
    DWORD high = 0;
    DWORD low = ::GetCompressedFileSizeW(Wide(path).c_str(), &high);
    // INVALID_FILE_SIZE can also be the true low half of a large size, so only the last error
    // tells a failure from a size.
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) throw std::runtime_error("cannot look at " + path);
    return (std::uint64_t{high} << 32) | low;
}

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& workingDirectory, const RunOptions& options) {
    // Refused before any file or handle is made.
    if (options.asOtherUser || options.fileSizeLimit >= 0 ||
        options.standardOutput == StandardOutput::SlowNonBlockingPipe || options.standardOutput == StandardOutput::Terminal) {
        throw std::runtime_error("a run option that only a POSIX host has");
    }
    // Both files are made even when a stream goes elsewhere; such a file stays empty, and
    // ReadCapture at the end gives an empty text and deletes it.
    std::wstring outPath = CaptureFile();
    std::wstring errPath = CaptureFile();
    HANDLE input = Inheritable(options.stdinFrom.empty() ? std::wstring(L"NUL") : Wide(options.stdinFrom), GENERIC_READ,
                               OPEN_EXISTING);
    HANDLE output = nullptr;
    HANDLE error = nullptr;
    switch (options.standardOutput) {
        case StandardOutput::Captured: output = Inheritable(outPath, GENERIC_WRITE, TRUNCATE_EXISTING); break;
        case StandardOutput::File: output = Inheritable(Wide(options.stdoutTo), GENERIC_WRITE, TRUNCATE_EXISTING); break;
        case StandardOutput::Closed: break;
        case StandardOutput::ClosedPipe: {
            // No reader is left when the program writes.
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            // CreatePipe makes both ends inheritable, so the reading end must be closed before the
            // program starts, or the program would hold a reader of its own.
            HANDLE reader = nullptr;
            if (!::CreatePipe(&reader, &output, &inherit, 0)) throw std::runtime_error("no pipe");
            ::CloseHandle(reader);
            break;
        }
        case StandardOutput::SlowNonBlockingPipe:
        case StandardOutput::Terminal: break;
    }
    switch (options.standardError) {
        case StandardError::Captured: error = Inheritable(errPath, GENERIC_WRITE, TRUNCATE_EXISTING); break;
        case StandardError::File: error = Inheritable(Wide(options.stderrTo), GENERIC_WRITE, TRUNCATE_EXISTING); break;
        case StandardError::Closed: break;
        case StandardError::Terminal: throw std::runtime_error("no terminal to give a program on this host");
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // With this flag the program gets just these three handles; a stream that is Closed is passed
    // as null.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = output;
    startup.hStdError = error;
    // The program's own name is the first word, as its argument list begins with it. The string
    // must be writable, since CreateProcessW may change it in place.
    std::wstring commandLine = Quoted(Wide(program));
    for (const std::string& argument : arguments) commandLine += L" " + Quoted(Wide(argument));
    PROCESS_INFORMATION process{};
    std::wstring folder = Wide(workingDirectory);
    // Wine, busy with many runs at once, now and then refuses to start one;
    // the program has not run, so it is started again.
    BOOL started = FALSE;
    DWORD refusal = 0;
    // At most five tries with 200 ms between them, so a lasting refusal costs 800 ms of sleep. The
    // error is fetched right after each failure, before another call can replace it.
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) ::Sleep(200);
        started = ::CreateProcessW(Wide(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                   folder.c_str(), &startup, &process);
        if (!started) refusal = ::GetLastError();
    }
    // The program has its own copies by now, so these are closed whether it started or not.
    for (HANDLE handle : {input, output, error}) {
        if (handle != nullptr) ::CloseHandle(handle);
    }
    RunResult result;
    if (!started) {
        // 127 is what a shell gives for a command it cannot find. The reason goes into err only
        // after ReadCapture has filled it, or it would be overwritten.
        result.exitCode = 127;
    } else {
        DWORD allowed = options.secondsAllowed > 0 ? static_cast<DWORD>(options.secondsAllowed) * 1000 : INFINITE;
        // A run out of time ends with 142, the code a shell reports for death by SIGALRM, signal
        // 14. TerminateProcess returns before the process is gone, hence the second wait.
        if (::WaitForSingleObject(process.hProcess, allowed) == WAIT_TIMEOUT) {
            ::TerminateProcess(process.hProcess, 128 + 14);
            ::WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 0;
        ::GetExitCodeProcess(process.hProcess, &code);
        // A crash status becomes negative here: 0xC0000005 gives -1073741819.
        result.exitCode = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // Read only once the process has ended, so that all its output is there.
    result.out = ReadCapture(outPath);
    result.err = ReadCapture(errPath);
    if (!started) result.err = "the host did not start the program: error " + std::to_string(refusal) + "\n";
    return result;
}

TempDir::TempDir() {
    std::mt19937_64 random(std::random_device{}() ^ ::GetCurrentProcessId() ^ ::GetTickCount64());
    const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "wp";
        // Two letters and six random ones fill the eight characters of an 8.3 name; 36 is the
        // count of letters and digits to choose from.
        for (int i = 0; i < 6; ++i) name += letters[random() % 36];
        std::filesystem::path folder = base / name;
        // False means the folder exists already, so another name is tried and a folder in use by
        // another test is never shared.
        if (std::filesystem::create_directory(folder)) {
            path = Narrow(folder.wstring());
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
}

// The DOS form of a host path, with the volume's own short names.
std::string DosForm(const std::string& hostPath) {
    std::wstring wide = Wide(hostPath);
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    // The first call counts the terminating null and the second does not, so the resize drops it.
    // For a path that does not exist both give 0, and the long path is used instead.
    std::wstring shortForm(::GetShortPathNameW(wide.c_str(), nullptr, 0), L'\0');
    shortForm.resize(::GetShortPathNameW(wide.c_str(), shortForm.data(), static_cast<DWORD>(shortForm.size())));
    if (shortForm.empty()) shortForm = wide;
    std::string name = Narrow(shortForm);
    for (char& c : name) {
        // Only ASCII letters are raised; the bytes of other UTF-8 characters stay as they are.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return name;
}

}  // namespace testing_support
