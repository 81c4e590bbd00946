// Opening and creating files, and the primitives their windows read and
// write through: binary, at positions, as the host's disk files are.
#include <algorithm>

#include "platform/windows/host.h"

namespace platform {
namespace {

// ByteFile handles are numbers of the run's own; the host's handles are
// pointers.
int nextFileId = 5;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OVERLAPPED At(std::uint64_t position) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
}

std::uint64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

}  // namespace

bool OpenExistingFile(std::string_view dosName, ByteFile& file) {
    host::Resolved where = host::Resolve(dosName, true);
    if (where.code != 0) return false;
    HANDLE handle = ::CreateFileW(host::ForHost(where.path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    host::OpenedFile opened;
    opened.native = handle;
    // Disk files only: a device or a pipe is no document.
    if (::GetFileType(handle) != FILE_TYPE_DISK || !host::IdentityOf(handle, opened.identity)) {
        ::CloseHandle(handle);
        return false;
    }
    opened.id = nextFileId++;
    opened.size = SizeOf(handle);
    opened.regular = true;
    host::AdoptFile(opened, dosName, file, false);
    return true;
}

bool CreateNewFile(std::string_view dosName, ByteFile& file) {
    host::Resolved where = host::Resolve(dosName, true);
    if (where.code != 0 && where.code != kFileNotFound) return false;
    // Opened without cutting it, so that what the name leads to is known
    // before anything is cut: a pipe is refused, and so is a file the run
    // holds open, whatever name led to it. A folder cannot be opened for
    // writing at all.
    // The read-only bit is the entry's own word, even to a user whom the
    // volume would let write.
    DWORD attributes = ::GetFileAttributesW(host::ForHost(where.path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return false;
    HANDLE handle = ::CreateFileW(host::ForHost(where.path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    host::OpenedFile opened;
    opened.native = handle;
    DWORD type = ::GetFileType(handle);
    opened.regular = type == FILE_TYPE_DISK;
    bool fit = type == FILE_TYPE_DISK || type == FILE_TYPE_CHAR;
    if (fit && opened.regular) {
        fit = host::IdentityOf(handle, opened.identity) && !host::IsOpenFile(opened.identity);
        if (fit && SizeOf(handle) != 0) fit = host::SetLength(handle, 0) == 0;
    }
    if (!fit) {
        ::CloseHandle(handle);
        return false;
    }
    // The folder may hold a new entry now.
    host::ForgetFolder(where.directory);
    opened.id = nextFileId++;
    host::AdoptFile(opened, dosName, file, true);
    return true;
}

namespace host {

int ReadAt(NativeHandle file, std::uint8_t* into, std::size_t count, std::uint64_t position, std::size_t& got) {
    got = 0;
    while (got < count) {
        OVERLAPPED at = At(position + got);
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(file, into + got, piece, &read, &at)) {
            DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) return 0;
            return DosErrorFor(error, Operation::Read);
        }
        if (read == 0) return 0;
        got += read;
    }
    return 0;
}

int WriteAt(NativeHandle file, const std::uint8_t* bytes, std::size_t count, std::uint64_t& position) {
    while (count > 0) {
        OVERLAPPED at = At(position);
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes, piece, &written, &at)) return DosErrorFor(::GetLastError(), Operation::Write);
        if (written == 0) return 101;
        bytes += written;
        count -= written;
        position += written;
    }
    return 0;
}

int WriteInOrder(NativeHandle file, const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes, piece, &written, nullptr)) return DosErrorFor(::GetLastError(), Operation::Write);
        if (written == 0) return 101;
        bytes += written;
        count -= written;
    }
    return 0;
}

int MoveTo(NativeHandle file, std::uint64_t position) {
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(position);
    return ::SetFilePointerEx(file, to, nullptr, FILE_BEGIN) ? 0 : 156;
}

int SetLength(NativeHandle file, std::uint64_t length) {
    if (int code = MoveTo(file, length); code != 0) return code;
    return ::SetEndOfFile(file) ? 0 : DosErrorFor(::GetLastError(), Operation::Write);
}

int CloseNative(NativeHandle file) {
    return ::CloseHandle(file) ? 0 : DosErrorFor(::GetLastError(), Operation::Other);
}

// Holes of the input are not looked for: its text is read whole.
void NextDataStretch(NativeHandle, std::uint64_t at, std::uint64_t end, std::uint64_t& dataStart,
                     std::uint64_t& dataEnd) {
    dataStart = at;
    dataEnd = end;
}

}  // namespace host
}  // namespace platform
