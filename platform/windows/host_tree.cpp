// Host files and folders by their host paths, for wpcheck: drives, UNC
// paths and paths past 260 characters, names as the volume holds them.
#include "platform/tree_console.h"
#include "platform/tree_files.h"
#include "platform/tree_libraries.h"
#include "platform/tree_listing.h"
#include "platform/tree_output.h"
#include "platform/tree_paths.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "platform/dos_rules.h"
#include "platform/windows/host.h"


namespace platform::tree {
namespace {

// wpcheck's names cross in UTF-16 and come back exactly.
std::string TreeNarrow(std::wstring_view text) { return NameFromUtf16(std::u16string(text.begin(), text.end())); }

// NameToUtf16 yields 16-bit units, and wchar_t is 16 bits wide on this host, so copying them one
// by one loses nothing.
std::wstring TreeWide(std::string_view text) {
    std::u16string wide = NameToUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

// The form the host's calls take: made whole, then with the prefix that
// lifts the limit of 260 characters (\\?\C:\... or \\?\UNC\server\...).
std::wstring TreePath(const std::string& path) {
    // An empty path stands for the current folder; GetFullPathNameW would fail on an empty string.
    std::wstring wide = TreeWide(path.empty() ? std::string(".") : path);
    // A path that already has a prefix goes through as given, so that a second one is not put
    // before it.
    if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\")) return wide;
    // The first call counts the terminating null and the second does not: for C:\a they give 5 and
    // 4, and the resize below drops the null.
    DWORD length = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    // The name goes back unchanged, and the host call that is given it reports the error.
    if (length == 0) return wide;
    std::wstring full(length, L'\0');
    length = ::GetFullPathNameW(wide.c_str(), length, full.data(), nullptr);
    full.resize(length);
    // A device's name ("NUL", "COM1") comes back as \\.\NUL: it stays so.
    if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) return full;
    // \\server\share\a becomes \\?\UNC\server\share\a; substr(2) takes off the two leading
    // backslashes.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    // After this prefix the host no longer resolves "/", "." or "..", which is why the path had to
    // be made whole first.
    return L"\\\\?\\" + full;
}

// The words of the C library for the errors a person meets, so that a
// record reads alike on both hosts.
std::string ErrorText(DWORD error) {
    // Several codes share one phrase. A code without a phrase keeps its number, so it can still be
    // looked up.
    switch (error) {
        case ERROR_FILE_NOT_FOUND: case ERROR_PATH_NOT_FOUND: case ERROR_INVALID_NAME: case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME: case ERROR_INVALID_DRIVE:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED: case ERROR_SHARING_VIOLATION: case ERROR_LOCK_VIOLATION: return "Permission denied";
        case ERROR_DIRECTORY: return "Not a directory";
        case ERROR_NOT_ENOUGH_MEMORY: case ERROR_OUTOFMEMORY: return "Cannot allocate memory";
        default: return "Windows error " + std::to_string(error);
    }
}

// Opened only to be looked at, through links unless asked not to.
HANDLE OpenToLookAt(const std::wstring& path, bool throughLinks) {
    // CreateFileW opens a folder only with FILE_FLAG_BACKUP_SEMANTICS; without it every folder
    // would look like a refused access.
    DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (throughLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // Asking for attributes alone and sharing everything lets this succeed on files that other
    // programs hold open, and does not get in their way.
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

// Kind, flags and identity come from one open handle, so they describe one object even if the path
// is renamed meanwhile. When the open fails, just the error is filled in and the other fields keep
// PathInfo's initial values.
PathInfo LookAtHost(const std::wstring& path) {
    PathInfo info;
    HANDLE handle = OpenToLookAt(path, true);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        info.error = ErrorText(error);
        return info;
    }
    BY_HANDLE_FILE_INFORMATION facts;
    // The type is asked first, because a console or a pipe has no file information to give. Such a
    // path becomes Other, with its flags and identity left unset.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &facts)) {
        info.kind = PathKind::Other;
    } else {
        info.kind = (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
        info.hidden = (facts.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        info.system = (facts.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
        // Volume serial and file index together identify the object whatever path led to it;
        // MayReplace compares this pair.
        info.device = facts.dwVolumeSerialNumber;
        // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
        // High 1 and low 2 give 0x100000002.
        info.object = (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow;
    }
    ::CloseHandle(handle);
    return info;
}

// The handle belongs to the process and is not to be closed by the caller. It may be null or
// invalid, which Write checks for.
HANDLE HandleOf(Stream stream) { return ::GetStdHandle(stream == Stream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE); }

// HostFile holds the handle as an integer; -1 is INVALID_HANDLE_VALUE, which Close and
// FinishNewFile read as already closed.
HANDLE NativeOf(const HostFile& file) { return reinterpret_cast<HANDLE>(file.handle); }

// Writes all of text; false, with the host's error to be had, when it stops.
bool WriteAllTo(HANDLE handle, std::string_view text) {
    // A write that takes part of a piece is carried on from where it stopped. Empty text succeeds
    // without any call.
    for (std::size_t done = 0; done < text.size();) {
        DWORD written = 0;
        // WriteFile counts in 32 bits, so a larger size would wrap in the cast; 5 GiB goes out as
        // five pieces.
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 30));
        // A write that succeeds but takes nothing counts as a stop, or the loop would not end.
        if (!::WriteFile(handle, text.data() + done, piece, &written, nullptr) || written == 0) return false;
        done += written;
    }
    return true;
}

}  // namespace

PathInfo LookAt(const std::string& path) { return LookAtHost(TreePath(path)); }

std::string JoinPath(const std::string& folder, const std::string& name) {
    // No separator is added after an empty folder, which would turn "a" into "\a" at the root, nor
    // after "C:", where "C:a" means the drive's current folder and "C:\a" its root.
    if (folder.empty() || folder.ends_with('\\') || folder.ends_with('/') || folder.ends_with(':')) return folder + name;
    return folder + "\\" + name;
}

// Hands the entries to take as the search finds them. A false return comes before the first call
// of take, so the caller then has no partial listing to undo.
bool ReadFolderEntries(const std::string& path, std::uint64_t& device, const TakeEntry& take, std::string& error) {
    std::wstring folder = TreePath(path);
    PathInfo own = LookAtHost(folder);
    if (own.kind != PathKind::Folder) {
        // LookAtHost gives an error text for a path it could not open; anything else that is not a
        // folder needs its words here.
        error = own.kind == PathKind::Missing ? own.error : "Not a directory";
        return false;
    }
    device = own.device;
    WIN32_FIND_DATAW data;
    std::wstring pattern = folder + (folder.ends_with(L'\\') ? L"*" : L"\\*");
    // FindExInfoBasic leaves out the short names, which are not used here, and the large fetch
    // asks for more entries in one go.
    HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                       FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD failure = ::GetLastError();
        if (failure == ERROR_FILE_NOT_FOUND) return true;  // not even "." and ".."
        error = ErrorText(failure);
        return false;
    }
    do {
        std::wstring_view wide = data.cFileName;
        // These lead back to the folder itself and its parent; a caller walking down through them
        // would go round in circles.
        if (wide == L"." || wide == L"..") continue;
        TreeEntry entry;
        std::string name = TreeNarrow(wide);
        // An ordinary entry lies on its folder's volume, so no file has to be opened to learn
        // this.
        entry.device = own.device;
        entry.hidden = (data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN) != 0;
        entry.system = (data.dwFileAttributes & FILE_ATTRIBUTE_SYSTEM) != 0;
        // A junction or link may lead anywhere, or nowhere; the others are
        // what the listing says, on the folder's volume.
        entry.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (entry.link) {
            // The target is opened through the link, under the wide name just as the listing gave
            // it. Hidden and system remain the link's own bits.
            PathInfo target = LookAtHost(folder + (folder.ends_with(L'\\') ? L"" : L"\\") + std::wstring(wide));
            // The link itself exists, so a target that cannot be opened makes it Dangling, not
            // Missing.
            entry.kind = target.kind == PathKind::Missing ? PathKind::Dangling : target.kind;
            // A junction can lead to another volume, so the folder's serial number would be wrong
            // here.
            entry.device = target.device;
        } else {
            entry.kind = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::File;
        }
        // Both arguments last for one turn of the loop, so take must copy what it wants to keep.
        take(name, entry);
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
    return true;
}

bool OpenForReading(const std::string& path, HostFile& file, std::string& error) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is reported below as not a
    // regular file and not as "Permission denied". Full sharing lets other programs go on writing,
    // renaming or deleting the file.
    HANDLE handle = ::CreateFileW(TreePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrorText(::GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION facts;
    LARGE_INTEGER size;
    // The tests run left to right: facts is read for the folder bit only after the call that fills
    // it has succeeded.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileInformationByHandle(handle, &facts) ||
        (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !::GetFileSizeEx(handle, &size)) {
        error = "not a regular file";
        ::CloseHandle(handle);
        return false;
    }
    // From here the handle belongs to file, and the caller ends it with Close. On the failures
    // above, file is left untouched.
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    // The size as of now; since writing is shared, the file may grow or shrink while it is read.
    file.size = static_cast<std::uint64_t>(size.QuadPart);
    // In 100-nanosecond steps from 1601.
    std::uint64_t written = (std::uint64_t{facts.ftLastWriteTime.dwHighDateTime} << 32) | facts.ftLastWriteTime.dwLowDateTime;
    // Ten million steps make a second, and 11644473600 seconds lie between 1601 and 1970:
    // 116444736000000000 steps give 0. The cast to a signed type comes before the subtraction, so
    // times before 1970 turn out negative.
    file.modified = static_cast<std::int64_t>(written / 10000000u) - 11644473600;
    return true;
}

std::string AbsolutePath(const std::string& path) {
    std::wstring wide = TreePath(path);
    // Sized with the terminating null by the first call, then cut to the length without it by the
    // second.
    std::wstring whole(::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr), L'\0');
    whole.resize(::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr));
    // Both calls gave 0, so the caller gets its own path back.
    if (whole.empty()) return path;
    // The longer prefix must be tested first: the shorter test matches it too and would leave
    // UNC\server\share. substr(8) leaves server\share, and the two backslashes go back in front.
    if (whole.starts_with(L"\\\\?\\UNC\\")) whole = L"\\\\" + whole.substr(8);
    else if (whole.starts_with(L"\\\\?\\")) whole = whole.substr(4);
    return NameFromUtf16(std::u16string(whole.begin(), whole.end()));
}

// Moves count bytes at an offset in pieces the host takes at once (at most
// 1 GiB), each at its own place; the bytes moved, fewer where move fails or
// moves none.
template <typename Move>
std::size_t InPieces(std::uint64_t offset, std::size_t count, const Move& move) {
    // A count of 0 returns 0 without calling move.
    std::size_t total = 0;
    while (total < count) {
        // The handles are not opened for overlapped work, so the call still waits for its result;
        // the structure just carries the position. No piece depends on where the handle's file
        // pointer stands.
        OVERLAPPED at{};
        std::uint64_t position = offset + total;
        // The position is split in two halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        // 2.5 GiB goes as pieces of 1, 1 and 0.5 GiB, unless the host moves less at a time.
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - total, 1u << 30));
        DWORD moved = 0;
        // Stopping on 0 bytes keeps a read at the end of the file from repeating without end.
        if (!move(total, piece, moved, at) || moved == 0) break;
        total += moved;
    }
    return total;
}

std::size_t ReadFileAt(const HostFile& file, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                       std::string& error) {
    // A short count means either the end of the file or a failure, and error is written just for
    // the failure. The caller has to pass it in empty to tell the two apart.
    return InPieces(offset, count, [&](std::size_t done, DWORD piece, DWORD& got, OVERLAPPED& at) {
        if (::ReadFile(NativeOf(file), into + done, piece, &got, &at)) return true;
        // Reading from the end on is no error: there is nothing more.
        if (DWORD failure = ::GetLastError(); failure != ERROR_HANDLE_EOF) error = ErrorText(failure);
        // This stops InPieces in both cases; bytes from earlier pieces still count in the result.
        return false;
    });
}

void* OpenLibrary(const char* name, std::string& error) {
    // The search is limited to the system folder, so a library of the same name in the current
    // folder or beside the program is not picked up.
    HMODULE library = ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) error = std::string("cannot load ") + name + ": " + ErrorText(::GetLastError());
    return reinterpret_cast<void*>(library);
}

void* LibraryFunction(void* library, const char* name) {
    // Null when the library exports no such name. The caller must cast the result to the
    // function's true type before calling it.
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string ProgramFolder() {
    // Room for the longest path the host can form, 32767 characters and a null.
    std::wstring path(32768, L'\0');
    DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // A path that did not fit is cut and reported with the buffer's full size, so a length that
    // reaches the size is a failure too.
    if (length == 0 || length >= path.size()) return {};
    path.resize(length);
    std::size_t slash = path.find_last_of(L"\\/");
    // C:\WP\wpcheck.exe gives C:\WP, without the backslash that JoinPath puts back.
    return slash == std::wstring::npos ? std::string() : TreeNarrow(path.substr(0, slash));
}

void SettleTimeZone() {}

std::uint64_t ScratchFreeSpace() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    ULARGE_INTEGER free{};
    // When the buffer is too small, GetTempPathW returns the size it needs, hence the second test.
    // The free space is what this user may take, quotas included; 0 can also mean that it could
    // not be learned.
    if (length == 0 || length > folder.size() || !::GetDiskFreeSpaceExW(folder.c_str(), &free, nullptr, nullptr)) return 0;
    return free.QuadPart;
}

// Windows keeps one table of handles a process.
bool TakeOwnOpenFiles() { return false; }

bool OpenScratch(HostFile& file, std::string& error) {
    std::wstring folder(MAX_PATH + 1, L'\0');
    DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    std::wstring name(MAX_PATH + 1, L'\0');
    // With 0 as its number, GetTempFileNameW picks an unused name and creates an empty file there,
    // which reserves the name until the open below.
    if (length == 0 || length > folder.size() || ::GetTempFileNameW(folder.c_str(), L"wpc", 0, name.data()) == 0) {
        error = "cannot make a scratch file: " + ErrorText(::GetLastError());
        return false;
    }
    // CREATE_ALWAYS takes over the empty file just made. No sharing keeps other opens out, and
    // FILE_FLAG_DELETE_ON_CLOSE removes the file when its handle closes, even if the process ends
    // early.
    HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // The text is made before DeleteFileW, which could replace the last error.
        error = "cannot make a scratch file: " + ErrorText(::GetLastError());
        ::DeleteFileW(name.c_str());
        return false;
    }
    // Clears whatever the caller's record held before. WriteFileAt takes the file as const, so
    // writing does not update its size.
    file = HostFile{};
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    return true;
}

bool WriteFileAt(const HostFile& file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    // True when every byte was written. A stop part of the way gives false, with the earlier
    // pieces already in the file.
    return InPieces(offset, count, [&](std::size_t done, DWORD piece, DWORD& put, OVERLAPPED& at) {
        return ::WriteFile(NativeOf(file), bytes + done, piece, &put, &at) != 0;
    }) == count;
}

void Close(HostFile& file) {
    // The -1 set below makes a second Close harmless. For a file from OpenScratch, closing also
    // deletes it.
    if (file.handle != -1) ::CloseHandle(NativeOf(file));
    file.handle = -1;
}

bool OpenList(const std::string& path, HostFile& file, std::string& error) {
    HANDLE handle = INVALID_HANDLE_VALUE;
    // "-" stands for standard input; a file of that name has to be given as ".\-".
    if (path == "-") {
        HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
        // A duplicate is taken so that Close ends the copy and leaves the process's own standard
        // input open. GetStdHandle gives null when the process has none.
        if (input == nullptr || input == INVALID_HANDLE_VALUE ||
            !::DuplicateHandle(::GetCurrentProcess(), input, ::GetCurrentProcess(), &handle, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
            error = "no standard input";
            return false;
        }
    } else {
        // Opened without FILE_FLAG_BACKUP_SEMANTICS, so a folder is refused with
        // ERROR_ACCESS_DENIED; the test below tells that from a file one may not read.
        handle = ::CreateFileW(TreePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // Kept at once, because LookAt makes host calls of its own that can replace the last
            // error.
            DWORD code = ::GetLastError();
            error = code == ERROR_ACCESS_DENIED && LookAt(path).kind == PathKind::Folder ? "is a folder" : ErrorText(code);
            return false;
        }
    }
    file.handle = reinterpret_cast<std::intptr_t>(handle);
    // A pipe's length cannot be known beforehand, so the size says nothing here; ReadList
    // returning 0 marks the end.
    file.size = 0;
    return true;
}

bool OpenStandardInput(HostFile& file, std::string& error) {
    HostFile stream;
    if (!OpenList("-", stream, error)) return false;
    LARGE_INTEGER size;
    // Input redirected from a file can be read at any offset, so its handle is used as it is.
    if (::GetFileType(NativeOf(stream)) == FILE_TYPE_DISK && ::GetFileSizeEx(NativeOf(stream), &size)) {
        // The handle passes to file, so stream must not be closed on this path.
        file = stream;
        file.size = static_cast<std::uint64_t>(size.QuadPart);
        return true;
    }
    // A pipe or a console cannot be read at an offset, so file is made by SpoolToScratch, and the
    // stream is closed whether that worked or not.
    bool spooled = SpoolToScratch(stream, file, error);
    Close(stream);
    return spooled;
}

std::size_t ReadList(HostFile& list, std::uint8_t* into, std::size_t count, std::string& error) {
    DWORD got = 0;
    DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
    // Reads on from the handle's own position, unlike ReadFileAt. One call may bring fewer bytes
    // than asked, as pipes and consoles do, so the caller goes on until 0.
    if (::ReadFile(NativeOf(list), into, piece, &got, nullptr)) return got;
    DWORD code = ::GetLastError();
    // A pipe whose writer has gone is a list that has ended.
    if (code != ERROR_BROKEN_PIPE && code != ERROR_HANDLE_EOF) error = ErrorText(code);
    return 0;
}

void PrepareStreams() {
    // Text already buffered must leave before the mode changes. In binary mode the C library no
    // longer turns LF into CR LF.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_setmode(_fileno(stdout), _O_BINARY);
    ::_setmode(_fileno(stderr), _O_BINARY);
}

bool IsTerminal(Stream stream) {
    DWORD mode = 0;
    // The call succeeds just for a console handle; a file, a pipe or NUL gives false. The mode
    // itself is not used.
    return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

bool Write(Stream stream, std::string_view text) {
    HANDLE handle = HandleOf(stream);
    // A process without a console may have no standard handles at all.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    if (IsTerminal(stream)) {
        // A console shows UTF-16 whatever its code page.
        std::wstring wide = TreeWide(text);
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            // The console takes at most 16384 UTF-16 units a call; longer text goes on from done.
            DWORD piece = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 1u << 14));
            if (!::WriteConsoleW(handle, wide.data() + done, piece, &written, nullptr) || written == 0) return false;
            done += written;
        }
        return true;
    }
    // To a file or a pipe the bytes go as given, straight to the handle and past the C library's
    // buffers.
    return WriteAllTo(handle, text);
}

// Counted from the system's start, so a change of the clock does not disturb it; use the
// difference of two readings.
std::uint64_t MonotonicMilliseconds() { return ::GetTickCount64(); }

std::int64_t SecondsSince1970() {
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    // In 100 ns from 1601.
    std::uint64_t ticks = (std::uint64_t{now.dwHighDateTime} << 32) | now.dwLowDateTime;
    // Whole seconds, by the same sum as the modified time in OpenForReading, so the two can be
    // compared.
    return static_cast<std::int64_t>(ticks / 10000000u) - 11644473600;
}

namespace {

// A name Windows would take for something else: a stream (a colon), a
// device, or another name (a trailing dot or blank, which it drops).
bool WindowsTakesOtherwise(const std::string& name) {
    // "." and ".." would also lead away from the folder the name is meant for.
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ') return true;
    for (unsigned char c : name) {
        // Either slash would split one name into several. Bytes from 128 up, as in UTF-8 names,
        // pass.
        if (c < 32 || std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) return true;
    }
    // A device name counts whatever follows the first dot: "nul.tar.gz" gives the stem "nul",
    // which is refused.
    std::string stem = name.substr(0, name.find('.'));
    for (char& c : stem) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
    // "COM1" and "lpt9.txt" are refused; "COM10" has five characters and passes.
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool MakeFolder(const std::string& path, std::string& error) {
    std::wstring wide = TreePath(path);
    if (::CreateDirectoryW(wide.c_str(), nullptr)) return true;
    // Kept before the attributes are asked for, as that call can replace the last error.
    DWORD failure = ::GetLastError();
    DWORD attributes = ::GetFileAttributesW(wide.c_str());
    // A folder that is there already counts as made. A file in its place gives "not a folder", and
    // a missing parent is an error, since just the last folder is created.
    if (failure == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return true;
    }
    error = failure == ERROR_ALREADY_EXISTS ? "not a folder" : ErrorText(failure);
    return false;
}

bool CreateNewFileUnder(const std::string& root, const std::vector<std::string>& names, NewFile& made, std::string& error) {
    if (names.empty()) {
        error = "no name to write it at";
        return false;
    }
    // All names are checked before the first folder is made, so a refused name leaves nothing
    // behind.
    for (const std::string& name : names) {
        if (WindowsTakesOtherwise(name)) {
            error = "the name \"" + name + "\" is one Windows takes for something else";
            return false;
        }
    }
    std::string path = root;
    // Two forms grow side by side: path for messages and for made.path, wide for the host's calls.
    std::wstring wide = TreePath(root);
    // Stops before the last name, which is the file's: "a", "b", "c.wp" makes the folders a and
    // a\b. Folders made before a later failure stay.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        path = JoinPath(path, names[i]);
        wide += L"\\" + TreeWide(names[i]);
        if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
            error = path + ": " + ErrorText(::GetLastError());
            return false;
        }
        // Asked even when the folder existed already. The attributes are those of the link itself,
        // and a link is refused because it could lead the file out of root.
        DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            error = path + ": a link or a file, not a folder";
            return false;
        }
    }
    path = JoinPath(path, names.back());
    wide += L"\\" + TreeWide(names.back());
    // CREATE_NEW makes the check for an existing file and the creation a single step, so a file
    // that appears in between is not overwritten.
    HANDLE handle = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD failure = ::GetLastError();
        error = path + (failure == ERROR_FILE_EXISTS || failure == ERROR_ALREADY_EXISTS
                            ? std::string(": exists already; nothing is written over it")
                            : ": " + ErrorText(failure));
        return false;
    }
    // The caller now owns the open file and ends it with FinishNewFile. On a failure, made is left
    // as it was.
    made.file.handle = reinterpret_cast<std::intptr_t>(handle);
    made.file.size = 0;
    made.path = path;
    return true;
}

bool FinishNewFile(NewFile& made, bool keep) {
    // A file closed earlier counts as closed well.
    bool closed = made.file.handle == -1 || ::CloseHandle(NativeOf(made.file)) != 0;
    made.file.handle = -1;
    // Must follow the close, because the file was opened without sharing and could not be deleted
    // while open. A failed close discards the file even when keep is set. An empty path is
    // skipped, since TreePath would read it as the current folder.
    if ((!keep || !closed) && !made.path.empty()) ::DeleteFileW(TreePath(made.path).c_str());
    // Tells how the close went, not whether the file was kept.
    return closed;
}

bool MayReplace(const std::string& path, const PathInfo& keep, std::string& error) {
    // Opened only to be looked at: a device or a pipe is not read.
    HANDLE handle = OpenToLookAt(TreePath(path), true);
    if (handle == INVALID_HANDLE_VALUE) {
        DWORD failure = ::GetLastError();
        // Nothing is there to be replaced. A missing folder has another code and remains an error.
        if (failure == ERROR_FILE_NOT_FOUND) return true;
        error = ErrorText(failure);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION facts;
    // facts is filled only if the first two tests hold, and it is read further down just for a
    // regular file.
    bool regular = ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &facts) &&
                   (facts.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    ::CloseHandle(handle);
    if (!regular) {
        error = "not a regular file";
        return false;
    }
    std::uint64_t object = (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow;
    // The open went through links, so the checked file is recognised under another spelling,
    // through a link or by a second hard link.
    if (facts.dwVolumeSerialNumber == keep.device && object == keep.object) {
        error = "the file checked; it is never written";
        return false;
    }
    return true;
}

bool WriteWhole(const std::string& path, std::string_view text, const PathInfo& keep, std::string& error) {
    // Shared by all threads; with the process number it gives every call its own name, such as
    // report.txt.wpcheck-1234-0.
    static std::atomic<unsigned> made{0};
    std::wstring target = TreePath(path);
    // Beside the target means on the same volume, so the finished file can be moved into place by
    // a rename.
    std::wstring beside = target + L".wpcheck-" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(made++);
    HANDLE handle = ::CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = ErrorText(::GetLastError());
        return false;
    }
    bool written = WriteAllTo(handle, text);
    if (!written) error = ErrorText(::GetLastError());
    // A close can report a failure too. An earlier error keeps its text, as this one is taken just
    // when the writing went well.
    if (!::CloseHandle(handle) && written) {
        error = ErrorText(::GetLastError());
        written = false;
    }
    // Checked after the writing, right before the move, so that it judges what stands at the path
    // by then.
    if (written && !MayReplace(path, keep, error)) written = false;
    // Until this succeeds the target keeps its old contents; a failure above cannot leave it half
    // written.
    if (written && !::MoveFileExW(beside.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = ErrorText(::GetLastError());
        written = false;
    }
    // Any failure from the writing on ends here and takes the partial file away.
    if (!written) ::DeleteFileW(beside.c_str());
    return written;
}

// Every throw here unwinds to its catch.
void SetLastWords(LastWords) {}

}  // namespace platform::tree
