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
#include <cstdlib>
#include <memory>
#include <new>

#include "platform/platform.h"

namespace platform {
namespace {

constexpr std::size_t kConsoleBufferSize = 16384;
constexpr std::size_t kLongestArgument = 255;

// The names of the folder last looked into, sorted as DOS compares them (a
// to z folded, then byte order) once it is looked into again, so that a name
// that differs from the host name only in case is found without reading the
// folder anew.
struct FolderListing {
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};
    std::vector<std::string> names;
    bool sorted = false;  // sorted at the second look-up: one look-up is cheaper as a scan
    bool lookedUp = false;
};

// Each open file reads through a window of its bytes, or gathers what is
// written, so that the programs' small reads and writes of blocks and packets
// cost few host calls. Transfers of kDirectTransfer bytes or more go straight
// through.
constexpr std::size_t kWindowSize = 65536;
constexpr std::size_t kDirectTransfer = 16384;

struct OpenFile {
    int handle = -1;
    bool writing = false;
    std::unique_ptr<std::uint8_t[]> window;
    std::uint64_t windowStart = 0;   // file position of the window's first byte
    std::size_t windowLength = 0;    // bytes read into it, or gathered to write
    std::uint64_t knownSize = 0;     // the size last asked for
};

struct PlatformState {
    std::vector<std::string> arguments;
    ConsoleKind console = ConsoleKind::StandardOutput;
    std::string consoleBuffer;
    bool consoleFailed = false;  // a failed console write is reported once
    bool consoleClosed = false;  // the run started without its console handle
    std::vector<OpenFile> openFiles;
    std::string workingDirectory;
    FolderListing listing;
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

// The programs never change their working folder, so it is asked for once.
const std::string& WorkingDirectory() {
    std::string& known = state.workingDirectory;
    if (!known.empty()) return known;
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return known.assign(1, '/');
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return known = buffer;
}

std::string JoinHostPath(const std::string& directory, std::string_view entry) {
    if (!directory.empty() && directory.back() == '/') return directory + std::string(entry);
    return directory + "/" + std::string(entry);
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

char Folded(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Orders names as DOS sees them, and names equal to DOS by their bytes.
bool DosOrder(std::string_view a, std::string_view b) {
    std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (Folded(a[i]) != Folded(b[i])) {
            return static_cast<unsigned char>(Folded(a[i])) < static_cast<unsigned char>(Folded(b[i]));
        }
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

bool SameForDos(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Folded(a[i]) != Folded(b[i])) return false;
    }
    return true;
}

// The listing of a folder, read anew when the folder is another or has
// changed since.
FolderListing* ListingOf(const std::string& directory, const struct stat* known) {
    struct stat info;
    if (known != nullptr) {
        info = *known;
    } else if (::stat(directory.c_str(), &info) != 0) {
        return nullptr;
    }
    FolderListing& listing = state.listing;
    if (listing.path == directory && listing.device == info.st_dev && listing.inode == info.st_ino &&
        listing.modified.tv_sec == info.st_mtim.tv_sec && listing.modified.tv_nsec == info.st_mtim.tv_nsec) {
        return &listing;
    }
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return nullptr;
    listing = FolderListing{directory, info.st_dev, info.st_ino, info.st_mtim, {}};
    while (dirent* entry = ::readdir(folder)) listing.names.emplace_back(entry->d_name);
    ::closedir(folder);
    return &listing;
}

// The host entry of a directory that a DOS component names: spelled exactly as
// given wins, otherwise the first in byte order of those equal but for case.
// When the exact spelling is found, exactInfo says what the entry itself is.
// directoryInfo, when the caller has it, is what the directory is now.
bool FindEntry(const std::string& directory, std::string_view component, std::string& found,
               struct stat* exactInfo = nullptr, const struct stat* directoryInfo = nullptr) {
    // A component with "/" never names an entry; without this it would
    // reach into another folder.
    if (component.find('/') != std::string_view::npos || component.empty()) return false;
    struct stat info;
    std::string exact = JoinHostPath(directory, component);
    if (::lstat(exact.c_str(), exactInfo != nullptr ? exactInfo : &info) == 0) {
        found = std::string(component);
        return true;
    }
    if (exactInfo != nullptr) exactInfo->st_mode = 0;
    FolderListing* listing = ListingOf(directory, directoryInfo);
    if (listing == nullptr) return false;
    if (!listing->lookedUp) {
        listing->lookedUp = true;
        const std::string* best = nullptr;
        for (const std::string& name : listing->names) {
            if (SameForDos(name, component) && (best == nullptr || name < *best)) best = &name;
        }
        if (best == nullptr) return false;
        found = *best;
        return true;
    }
    if (!listing->sorted) {
        std::sort(listing->names.begin(), listing->names.end(), DosOrder);
        listing->sorted = true;
    }
    auto first = std::lower_bound(listing->names.begin(), listing->names.end(), component,
                                  [](const std::string& name, std::string_view key) {
                                      return !SameForDos(name, key) && DosOrder(name, key);
                                  });
    if (first == listing->names.end() || !SameForDos(*first, component)) return false;
    found = *first;
    return true;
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

// What a walk knows of the folder it has reached, when it saw it itself.
struct ReachedFolder {
    std::string path;
    struct stat info;
    bool infoKnown = false;
};

// Steps into one directory component; false when it names no directory.
bool EnterDirectory(ReachedFolder& folder, std::string_view component) {
    std::string name = DropTrailingDots(component);
    if (name.empty() || HasWildcard(name)) return false;
    folder.infoKnown = false;
    if (name == "." || name == "..") {
        folder.path = JoinHostPath(folder.path, name);
        return true;
    }
    std::string entry;
    struct stat info;
    if (!FindEntry(folder.path, name, entry, &info)) return false;
    std::string next = JoinHostPath(folder.path, entry);
    // A folder found by its exact spelling is known to be one; links and
    // names found without regard to case are looked at.
    if (S_ISDIR(info.st_mode)) {
        folder.info = info;
        folder.infoKnown = true;
    } else if (!IsHostDirectory(next)) {
        return false;
    }
    folder.path = std::move(next);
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
// in a separator). On failure the folder is the deepest one reached.
bool WalkFolders(std::string_view folders, bool slashSeparates, ReachedFolder& folder) {
    bool driveExists = TakeDrive(folders);
    bool fromRoot = !folders.empty() && IsSeparator(folders.front(), slashSeparates);
    // Names from the working folder stay relative, so that the host walks no
    // more of the path than the name holds.
    folder.path = fromRoot ? std::string(1, '/') : std::string(1, '.');
    folder.infoKnown = false;
    if (!driveExists) return false;
    if (fromRoot) folders.remove_prefix(1);
    std::size_t start = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!IsSeparator(folders[i], slashSeparates)) continue;
        if (!EnterDirectory(folder, folders.substr(start, i - start))) return false;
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
    ReachedFolder folder;
    bool reached = WalkFolders(name.substr(0, folderLength), slashSeparates, folder);
    result.directory = folder.path;
    if (!reached) {
        result.code = kPathNotFound;
        return result;
    }
    std::string last = DropTrailingDots(name.substr(folderLength));
    if (last.empty() || HasWildcard(last)) {
        result.code = kPathNotFound;
        return result;
    }
    std::string entry = last;
    if (last != "." && last != ".." &&
        !FindEntry(result.directory, last, entry, nullptr, folder.infoKnown ? &folder.info : nullptr)) {
        result.code = kFileNotFound;
    }
    result.path = JoinHostPath(result.directory, entry);
    return result;
}

OpenFile& OpenFileOf(const ByteFile& file) {
    for (OpenFile& open : state.openFiles) {
        if (open.handle == file.handle) return open;
    }
    // Every ByteFile the programs hold open came through Adopt.
    std::abort();
}

// Writes out what a file has gathered; false with errno set when it cannot.
// The window is emptied either way, so that nothing is written twice.
bool WriteOutWindow(OpenFile& open) {
    std::size_t length = open.windowLength;
    open.windowStart += length;
    open.windowLength = 0;
    return WriteAll(open.handle, reinterpret_cast<const char*>(open.window.get()), length);
}

void FlushWindow(OpenFile& open, const ByteFile& file) {
    std::uint64_t start = open.windowStart;
    if (!WriteOutWindow(open)) {
        FailOperation(DosErrorFor(errno, Operation::Write),
                      "write of " + file.name + " offset " + std::to_string(start));
    }
}

void ForgetFile(int handle) {
    auto found = std::find_if(state.openFiles.begin(), state.openFiles.end(),
                              [handle](const OpenFile& open) { return open.handle == handle; });
    if (found != state.openFiles.end()) state.openFiles.erase(found);
}

// At the end of a run, as DOS would leave them: what was written is on disk.
void CloseAllFiles() {
    for (OpenFile& open : state.openFiles) {
        if (open.writing) WriteOutWindow(open);
        ::close(open.handle);
    }
    state.openFiles.clear();
}

bool Adopt(int handle, std::string_view dosName, ByteFile& file, bool writing) {
    file.handle = handle;
    file.name = std::string(dosName);
    file.position = 0;
    OpenFile open;
    open.handle = handle;
    open.writing = writing;
    open.window = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowSize);
    state.openFiles.push_back(std::move(open));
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
    // Non-blocking, so that a FIFO found under the name cannot hold the run;
    // on the regular files kept the flag changes nothing.
    int handle = ::open(where.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) return false;
    struct stat info;
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(handle);
        return false;
    }
    return Adopt(handle, dosName, file, false);
}

bool CreateNewFile(std::string_view dosName, ByteFile& file) {
    Resolved where = Resolve(dosName, true);
    if (where.code != 0 && where.code != kFileNotFound) return false;
    if (IsHostDirectory(where.path)) return false;
    int handle = ::open(where.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY | O_CLOEXEC, 0666);
    if (handle < 0) return false;
    return Adopt(handle, dosName, file, true);
}

void CloseFile(ByteFile& file) {
    OpenFile& open = OpenFileOf(file);
    if (open.writing) FlushWindow(open, file);
    int handle = file.handle;
    ForgetFile(handle);
    file.handle = -1;
    if (::close(handle) != 0) FailOperation(DosErrorFor(errno, Operation::Other), "close of " + file.name);
}

// Reads take their position with them, so positioning asks nothing of the host.
void SeekFile(ByteFile& file, std::uint32_t position) {
    OpenFile& open = OpenFileOf(file);
    if (open.writing) {
        FlushWindow(open, file);
        if (::lseek(file.handle, static_cast<off_t>(position), SEEK_SET) < 0) {
            FailOperation(156, "seek of " + file.name + " to " + std::to_string(position));
        }
        open.windowStart = position;
    }
    file.position = position;
}

std::uint64_t FileSize(ByteFile& file) {
    struct stat info;
    if (::fstat(file.handle, &info) != 0) FailOperation(DosErrorFor(errno, Operation::Other), "size of " + file.name);
    OpenFileOf(file).knownSize = static_cast<std::uint64_t>(info.st_size);
    return static_cast<std::uint64_t>(info.st_size);
}

// A file the run only reads does not shrink under it, so a position before
// the size last seen is no end; only there is the host asked again.
bool AtEndOfFile(ByteFile& file) {
    const OpenFile& open = OpenFileOf(file);
    if (!open.writing && file.position < open.knownSize) return false;
    return file.position >= FileSize(file);
}

namespace {

// Reads at a position, as many bytes as there are up to count.
std::size_t ReadAt(ByteFile& file, std::uint8_t* into, std::size_t count, std::uint64_t position) {
    while (true) {
        ssize_t got = ::pread(file.handle, into, count, static_cast<off_t>(position));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) FailOperation(DosErrorFor(errno, Operation::Read), Where("read", file));
    }
}

}  // namespace

std::size_t ReadBlockCounted(ByteFile& file, std::uint8_t* buffer, std::size_t count) {
    OpenFile& open = OpenFileOf(file);
    std::size_t total = 0;
    while (total < count) {
        std::uint64_t position = file.position;
        std::size_t wanted = count - total;
        std::size_t got = 0;
        if (position >= open.windowStart && position < open.windowStart + open.windowLength) {
            std::size_t offset = static_cast<std::size_t>(position - open.windowStart);
            got = std::min(wanted, open.windowLength - offset);
            std::copy_n(open.window.get() + offset, got, buffer + total);
        } else if (wanted >= kDirectTransfer) {
            got = ReadAt(file, buffer + total, wanted, position);
        } else {
            open.windowStart = position;
            open.windowLength = ReadAt(file, open.window.get(), kWindowSize, position);
            if (open.windowLength == 0) break;
            continue;
        }
        if (got == 0) break;
        total += got;
        file.position += got;
    }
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
    OpenFile& open = OpenFileOf(file);
    if (open.windowLength + count > kWindowSize || count >= kDirectTransfer) FlushWindow(open, file);
    if (count >= kDirectTransfer) {
        if (!WriteAll(file.handle, reinterpret_cast<const char*>(buffer), count)) {
            FailOperation(DosErrorFor(errno, Operation::Write), Where("write", file));
        }
        open.windowStart += count;
    } else {
        std::copy_n(buffer, count, open.window.get() + open.windowLength);
        open.windowLength += count;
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
    ReachedFolder folder;
    WalkFolders(dosName.substr(0, FolderPartLength(dosName, true)), true, folder);
    struct statvfs info;
    if (::statvfs(folder.path.c_str(), &info) != 0) return 0;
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
    ReachedFolder reached;
    if (namePattern.find(':') != std::string_view::npos ||
        !WalkFolders(pattern.substr(0, folderLength), false, reached)) {
        return kPathNotFound;
    }
    const std::string& directory = reached.path;

    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return kPathNotFound;
    while (dirent* entry = ::readdir(folder)) {
        std::string_view name = entry->d_name;
        if (name.front() == '.' || !IsValidDosName(name) || !MatchesDosPattern(name, namePattern)) continue;
        // Only links and entries of unknown type need a look at what they are.
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat info;
            regular = ::stat(JoinHostPath(directory, name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        if (!regular) continue;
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
