// The POSIX implementation of the platform layer.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr std::size_t kConsoleBufferSize = 16384;
constexpr std::size_t kLongestArgument = 255;

struct PlatformState {
    std::vector<std::string> arguments;
    ConsoleKind console = ConsoleKind::StandardOutput;
    std::string consoleBuffer;
    bool consoleFailed = false;  // a failed console write is reported once
    bool consoleClosed = false;  // the run started without its console handle
    std::vector<int> openHandles;
};

PlatformState state;

int ConsoleHandle() { return state.console == ConsoleKind::TextScreen ? STDERR_FILENO : STDOUT_FILENO; }

// ---- DOS error numbers ----

enum class Operation { Read, Write, Other };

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

// Writes all of text to a handle; false with errno set when it cannot.
bool WriteAll(int handle, const char* text, std::size_t count) {
    while (count > 0) {
        ssize_t written = ::write(handle, text, count);
        if (written < 0) {
            if (errno == EINTR) continue;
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

std::string ReportLine(int code, std::string_view location) {
    return "Runtime error " + std::to_string(code) + " at " + std::string(location) + ".\r\n";
}

// A console write failed: the report goes to standard error, since the console
// itself cannot take it.
[[noreturn]] void FailConsole(int hostError) {
    int code = DosErrorFor(hostError, Operation::Write);
    state.consoleFailed = true;
    state.consoleBuffer.clear();
    std::string line = ReportLine(code, state.console == ConsoleKind::TextScreen
                                            ? "write of the screen"
                                            : "write of standard output");
    WriteAll(STDERR_FILENO, line.data(), line.size());
    EndRun(code);
}

[[noreturn]] void FailOperation(int code, std::string_view location) {
    WriteConsole(ReportLine(code, location));
    EndRun(code);
}

std::string Where(std::string_view what, const ByteFile& file) {
    return std::string(what) + " of " + file.name + " offset " + std::to_string(file.position);
}

// ---- From a DOS name to a host path ----

struct Resolved {
    int code = 0;                // 0, kFileNotFound or kPathNotFound
    std::string directory;       // the host directory that holds the last component
    std::string path;            // host path of the last component (as found, or as typed)
};

bool IsSeparator(char c, bool slashSeparates) { return c == '\\' || (slashSeparates && c == '/'); }

std::string WorkingDirectory() {
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::string JoinHostPath(const std::string& directory, std::string_view entry) {
    if (!directory.empty() && directory.back() == '/') return directory + std::string(entry);
    return directory + "/" + std::string(entry);
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

// The host entry of a directory that a DOS component names: spelled exactly as
// given wins, otherwise the first in byte order of those equal but for case.
bool FindEntry(const std::string& directory, std::string_view component, std::string& found) {
    // A component with "/" never names an entry; without this it would
    // reach into another folder.
    if (component.find('/') != std::string_view::npos || component.empty()) return false;
    struct stat info;
    std::string exact = JoinHostPath(directory, component);
    if (::lstat(exact.c_str(), &info) == 0) {
        found = std::string(component);
        return true;
    }
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return false;
    std::string wanted = UpperCaseDos(component);
    bool any = false;
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name.size() != wanted.size() || UpperCaseDos(name) != wanted) continue;
        if (!any || name < std::string_view(found)) found = std::string(name);
        any = true;
    }
    ::closedir(folder);
    return any;
}

bool IsHostDirectory(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string DropTrailingDots(std::string_view component) {
    if (component == "." || component == "..") return std::string(component);
    while (!component.empty() && component.back() == '.') component.remove_suffix(1);
    return std::string(component);
}

// Steps into one directory component; false when it names no directory.
bool EnterDirectory(std::string& directory, std::string_view component) {
    std::string name = DropTrailingDots(component);
    if (name.empty() || HasWildcard(name)) return false;
    if (name == "." || name == "..") {
        directory = JoinHostPath(directory, name);
        return true;
    }
    std::string entry;
    if (!FindEntry(directory, name, entry)) return false;
    std::string next = JoinHostPath(directory, entry);
    if (!IsHostDirectory(next)) return false;
    directory = std::move(next);
    return true;
}

// Takes the drive off a DOS name; false for a drive other than C:.
bool TakeDrive(std::string_view& name) {
    if (name.size() >= 2 && name[1] == ':') {
        if (name[0] != 'C' && name[0] != 'c') return false;
        name.remove_prefix(2);
    }
    return true;
}

// Walks the folders of a DOS folder part (drive, then components that each end
// in a separator). On failure the directory is the deepest folder reached.
bool WalkFolders(std::string_view folders, bool slashSeparates, std::string& directory) {
    bool driveExists = TakeDrive(folders);
    bool fromRoot = !folders.empty() && IsSeparator(folders.front(), slashSeparates);
    directory = fromRoot ? std::string(1, '/') : WorkingDirectory();
    if (!driveExists) return false;
    if (fromRoot) folders.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!IsSeparator(folders[i], slashSeparates)) continue;
        if (!EnterDirectory(directory, folders.substr(start, i - start))) return false;
        start = i + 1;
    }
    return true;
}

// Where the last separator of a DOS name stands; the name ends its folder part.
std::size_t FolderPartLength(std::string_view name, bool slashSeparates) {
    std::size_t length = (name.size() >= 2 && name[1] == ':') ? 2 : 0;
    for (std::size_t i = length; i < name.size(); ++i) {
        if (IsSeparator(name[i], slashSeparates)) length = i + 1;
    }
    return length;
}

// Resolves a whole DOS name to the host path of what it names.
Resolved Resolve(std::string_view name, bool slashSeparates) {
    Resolved result;
    std::size_t folderLength = FolderPartLength(name, slashSeparates);
    if (!WalkFolders(name.substr(0, folderLength), slashSeparates, result.directory)) {
        result.code = kPathNotFound;
        return result;
    }
    std::string last = DropTrailingDots(name.substr(folderLength));
    if (last.empty() || HasWildcard(last)) {
        result.code = kPathNotFound;
        return result;
    }
    std::string entry = last;
    if (last != "." && last != ".." && !FindEntry(result.directory, last, entry)) {
        result.code = kFileNotFound;
    }
    result.path = JoinHostPath(result.directory, entry);
    return result;
}

void ForgetHandle(int handle) {
    auto found = std::find(state.openHandles.begin(), state.openHandles.end(), handle);
    if (found != state.openHandles.end()) state.openHandles.erase(found);
}

void CloseAllFiles() {
    for (int handle : state.openHandles) ::close(handle);
    state.openHandles.clear();
}

bool Adopt(int handle, std::string_view dosName, ByteFile& file) {
    file.handle = handle;
    file.name = std::string(dosName);
    file.position = 0;
    state.openHandles.push_back(handle);
    return true;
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
        if (handle == ConsoleHandle()) state.consoleClosed = true;
    }
}

}  // namespace

// ---- The run ----

int RunProgram(const std::vector<std::string>& hostArguments, ConsoleKind console,
               ProgramBody body) {
    state = PlatformState{};
    state.console = console;
    ::signal(SIGPIPE, SIG_IGN);
    HoldStandardHandles();

    // DOS hands a program one command tail; the host's words are joined into
    // one and split again as DOS splits it.
    std::string tail;
    for (const std::string& word : hostArguments) {
        if (!tail.empty()) tail += ' ';
        tail += word;
    }
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 32) ++i;
        std::size_t start = i;
        while (i < tail.size() && static_cast<unsigned char>(tail[i]) > 32) ++i;
        if (i > start) state.arguments.push_back(tail.substr(start, std::min(i - start, kLongestArgument)));
    }

    try {
        body();
        EndRun(0);
    } catch (const RunEnded& ended) {
        return ended.exitCode;
    }
}

void EndRun(int exitCode) {
    if (!state.consoleFailed) FlushConsole();
    CloseAllFiles();
    throw RunEnded{exitCode};
}

// ---- Command tail ----

int ArgumentCount() { return static_cast<int>(state.arguments.size()); }

std::string Argument(int n) {
    if (n < 1 || n > ArgumentCount()) return {};
    return state.arguments[static_cast<std::size_t>(n - 1)];
}

// ---- Console ----

ConsoleKind CurrentConsole() { return state.console; }

void WriteConsole(std::string_view text) {
    if (state.consoleFailed) return;
    state.consoleBuffer.append(text);
    if (state.consoleBuffer.size() >= kConsoleBufferSize) FlushConsole();
}

void FlushConsole() {
    if (state.consoleFailed || state.consoleBuffer.empty()) return;
    if (state.consoleClosed) FailConsole(EBADF);
    if (!WriteAll(ConsoleHandle(), state.consoleBuffer.data(), state.consoleBuffer.size())) {
        FailConsole(errno);
    }
    state.consoleBuffer.clear();
}

// ---- Files ----

bool OpenExistingFile(std::string_view dosName, ByteFile& file) {
    Resolved where = Resolve(dosName, true);
    if (where.code != 0) return false;
    // Non-blocking, so that a FIFO found under the name cannot hold the run.
    int handle = ::open(where.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat info;
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        return false;
    }
    ::fcntl(handle, F_SETFL, 0);
    return Adopt(handle, dosName, file);
}

bool CreateNewFile(std::string_view dosName, ByteFile& file) {
    Resolved where = Resolve(dosName, true);
    if (where.code != 0 && where.code != kFileNotFound) return false;
    if (IsHostDirectory(where.path)) return false;
    int handle = ::open(where.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (handle < 0) return false;
    return Adopt(handle, dosName, file);
}

void CloseFile(ByteFile& file) {
    int handle = file.handle;
    ForgetHandle(handle);
    file.handle = -1;
    if (::close(handle) != 0) FailOperation(DosErrorFor(errno, Operation::Other), "close of " + file.name);
}

void SeekFile(ByteFile& file, std::uint32_t position) {
    if (::lseek(file.handle, static_cast<off_t>(position), SEEK_SET) < 0) {
        FailOperation(156, "seek of " + file.name + " to " + std::to_string(position));
    }
    file.position = position;
}

std::uint64_t FileSize(ByteFile& file) {
    struct stat info;
    if (::fstat(file.handle, &info) != 0) FailOperation(DosErrorFor(errno, Operation::Other), "size of " + file.name);
    return static_cast<std::uint64_t>(info.st_size);
}

bool AtEndOfFile(ByteFile& file) { return file.position >= FileSize(file); }

std::size_t ReadBlockCounted(ByteFile& file, std::uint8_t* buffer, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        ssize_t got = ::read(file.handle, buffer + total, count - total);
        if (got < 0) {
            if (errno == EINTR) continue;
            FailOperation(DosErrorFor(errno, Operation::Read), Where("read", file));
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    file.position += total;
    return total;
}

void ReadBlock(ByteFile& file, std::uint8_t* buffer, std::size_t count) {
    std::uint64_t start = file.position;
    if (ReadBlockCounted(file, buffer, count) < count) {
        file.position = start;
        FailShortRead(file);
    }
}

void FailShortRead(ByteFile& file) { FailOperation(100, Where("read", file)); }

void WriteBlock(ByteFile& file, const std::uint8_t* buffer, std::size_t count) {
    if (!WriteAll(file.handle, reinterpret_cast<const char*>(buffer), count)) {
        FailOperation(DosErrorFor(errno, Operation::Write), Where("write", file));
    }
    file.position += count;
}

// ---- Drives ----

std::string CurrentDirectory(int drive) {
    if (drive != 0 && drive != 3) {
        if (drive < 1 || drive > 26) return {};
        return std::string(1, static_cast<char>('@' + drive)) + ":\\";
    }
    std::string directory = "C:" + WorkingDirectory();
    std::replace(directory.begin(), directory.end(), '/', '\\');
    return UpperCaseDos(directory);
}

std::int64_t FreeSpace(std::string_view dosName) {
    std::string_view rest = dosName;
    if (!TakeDrive(rest)) return -1;
    // The folder that would hold the name, or the nearest one that exists.
    std::string folder;
    WalkFolders(dosName.substr(0, FolderPartLength(dosName, true)), true, folder);
    struct statvfs info;
    if (::statvfs(folder.c_str(), &info) != 0) return 0;
    return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

bool IsSameFile(std::string_view dosNameA, std::string_view dosNameB) {
    Resolved a = Resolve(dosNameA, true);
    Resolved b = Resolve(dosNameB, true);
    if (a.code != 0 || b.code != 0) return false;
    struct stat infoA, infoB;
    if (::stat(a.path.c_str(), &infoA) != 0 || ::stat(b.path.c_str(), &infoB) != 0) return false;
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

// ---- Directory search and attributes ----

int FindFirstFile(std::string_view pattern, SearchRecord& search) {
    search = SearchRecord{};
    // The search knows "\\" and ":" only: "/" is a character no DOS name holds.
    std::size_t folderLength = FolderPartLength(pattern, false);
    std::string_view namePattern = pattern.substr(folderLength);
    std::string directory;
    if (namePattern.find(':') != std::string_view::npos ||
        !WalkFolders(pattern.substr(0, folderLength), false, directory)) {
        return kPathNotFound;
    }

    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return kPathNotFound;
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name.front() == '.' || !IsValidDosName(name) || !MatchesDosPattern(name, namePattern)) continue;
        struct stat info;
        if (::stat(JoinHostPath(directory, name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        search.matches.push_back(UpperCaseDos(name));
    }
    ::closedir(folder);
    std::sort(search.matches.begin(), search.matches.end());
    search.matches.erase(std::unique(search.matches.begin(), search.matches.end()), search.matches.end());
    return FindNextFile(search);
}

int FindNextFile(SearchRecord& search) {
    if (search.next >= search.matches.size()) return kNoMoreFiles;
    search.name = search.matches[search.next++];
    return 0;
}

int QueryAttributes(std::string_view dosName, std::uint16_t& attributes) {
    attributes = 0;
    Resolved where = Resolve(dosName, false);
    if (where.code != 0) return where.code;
    struct stat info;
    if (::stat(where.path.c_str(), &info) != 0) return kFileNotFound;
    std::uint16_t found = 0;
    if (S_ISDIR(info.st_mode)) found |= kAttributeDirectory;
    if (S_ISREG(info.st_mode)) found |= kAttributeArchive;
    if (::access(where.path.c_str(), W_OK) != 0) found |= kAttributeReadOnly;
    std::string_view last = std::string_view(where.path).substr(where.path.find_last_of('/') + 1);
    if (!last.empty() && last.front() == '.' && last != "." && last != "..") found |= kAttributeHidden;
    attributes = found;
    return 0;
}

// ---- Time and memory ----

void Pause(int milliseconds) {
    FlushConsole();
    timespec wanted{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wanted, &wanted) != 0 && errno == EINTR) {
    }
}

void* TryAllocate(std::size_t bytes) { return ::operator new(bytes, std::nothrow); }

void Release(void* block) { ::operator delete(block); }

}  // namespace platform
