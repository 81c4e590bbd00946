// Opening and creating files, the primitives their windows read and write
// through (binary, at positions, as the host's disk files are), and a new
// file put in place whole.
#include <algorithm>

#include "platform/windows/host.h"

namespace platform::host {

// Compares file identities, not handle values, so it also finds the case where standard output or
// standard error was redirected to the same disk file under another handle. Standard input is not
// looked at.
bool IsStandardHandle(const FileIdentity& identity) {
    for (DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE handle = ::GetStdHandle(which);
        FileIdentity own;
        // The order of the tests matters: a process may have no such handle, and only a disk file
        // is asked for its identity. A console or pipe therefore never matches.
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetFileType(handle) == FILE_TYPE_DISK &&
            IdentityOf(handle, own) && own == identity) {
            return true;
        }
    }
    return false;
}

namespace {

// ByteFile handles are numbers of the run's own; the host's handles are
// pointers.
int nextFileId = 5;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Splits a 64-bit position into the two halves the host takes: 0x100000005 becomes Offset 5 and
// OffsetHigh 1.
OVERLAPPED At(std::uint64_t position) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    return at;
}

// A size that cannot be read counts as 0, with no error to the caller.
std::uint64_t SizeOf(HANDLE file) {
    LARGE_INTEGER size{};
    return ::GetFileSizeEx(file, &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

// The clusters the volume gives it, which a sparse file's holes take none of.
std::uint64_t HeldFor(HANDLE file, std::uint64_t size) {
    FILE_STANDARD_INFO info{};
    // Where the host cannot tell the allocation, the file is taken to hold its full size.
    if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info)) return size;
    return static_cast<std::uint64_t>(info.AllocationSize.QuadPart);
}

FileKind KindOf(HANDLE file) {
    switch (::GetFileType(file)) {
        case FILE_TYPE_DISK: return FileKind::Regular;
        case FILE_TYPE_CHAR: return FileKind::Device;
        case FILE_TYPE_PIPE: return FileKind::Pipe;
        // Also reached when the host cannot tell the type.
        default: return FileKind::Other;
    }
}

}  // namespace

// Returns 0 or a DOS error code. When the host refuses the open, the caller's record is left as it
// was; on success it holds the open handle, which the caller must close.
int OpenNative(const std::wstring& path, Access access, OpenedFile& opened) {
    std::wstring name = ForHost(path);
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (access == Access::Read) {
        handle = ::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    } else if (access == Access::Write) {
        // The read-only bit is the entry's own word, even to a user whom the
        // volume would let write. A folder cannot be opened for writing.
        DWORD attributes = ::GetFileAttributesW(name.c_str());
        // A missing file gives INVALID_FILE_ATTRIBUTES, which has every bit set and would look
        // read-only, so it is ruled out first and the open below reports the real error.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return 5;
        // Others may read the file meanwhile, but not write, delete or rename it. The open itself
        // fails if someone already holds it for writing.
        handle = ::CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    } else {
        // Opened only to be told apart: folders too, and whatever shares them.
        handle = ::CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) return DosErrorFor(::GetLastError(), Operation::Other);
    opened = OpenedFile{};
    // StageFile draws on the same counter, so an id is not given out again after its file is
    // closed.
    opened.id = nextFileId++;
    opened.native = handle;
    opened.kind = KindOf(handle);
    if (opened.kind == FileKind::Regular || access == Access::Identify) {
        if (!IdentityOf(handle, opened.identity)) {
            ::CloseHandle(handle);
            return DosErrorFor(::GetLastError(), Operation::Other);
        }
    }
    if (opened.kind == FileKind::Regular) {
        opened.size = SizeOf(handle);
        opened.held = HeldFor(handle, opened.size);
    }
    return 0;
}


// Reaching the end of the file is no error: the result is 0 and got is less than count. Callers
// must look at got to notice a short read.
int ReadNativeAt(NativeHandle file, std::uint8_t* into, std::size_t count, std::uint64_t position, std::size_t& got) {
    got = 0;
    while (got < count) {
        OVERLAPPED at = At(position + got);
        // A DWORD cannot hold every size_t, so large requests go in pieces of at most 1 GiB: 2.5
        // GiB takes at least three reads.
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

// The position advances with every piece written, so after a failure it shows how far the data
// got.
int WriteNativeAt(NativeHandle file, const std::uint8_t* bytes, std::size_t count, std::uint64_t& position) {
    while (count > 0) {
        OVERLAPPED at = At(position);
        DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file, bytes, piece, &written, &at)) return DosErrorFor(::GetLastError(), Operation::Write);
        // A write that succeeds but takes no bytes would otherwise repeat this loop forever.
        if (written == 0) return 101;
        bytes += written;
        count -= written;
        position += written;
    }
    return 0;
}

// Writes at the handle's own file pointer, so it also serves pipes and devices, which have no
// positions. On a disk file, positioned reads and writes move that pointer too; call MoveTo first
// when mixing them.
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

// The host cuts or extends a file at its file pointer, hence the move first. The pointer stays at
// the new end afterwards.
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

// A new file is hidden and marked to go when its handle closes, so that a
// run that ends in any way before it is whole leaves nothing behind.
int StageFile(const std::wstring& target, const OpenedFile* old, OpenedFile& made, StagedFile& staged) {
    // Staging in the target's own folder keeps both names on one volume, so the final move is a
    // rename. For C:\out\a.txt, process 1234 and the first attempt, the name is
    // C:\out\.a.txt.1234-0.new.
    staged = StagedFile{};
    staged.target = target;
    staged.replaces = old != nullptr;
    std::size_t slash = target.find_last_of(L'\\');
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    std::wstring last = target.substr(folder.size()).substr(0, 64);
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; handle == INVALID_HANDLE_VALUE; ++attempt) {
        staged.name = folder + L"." + last + L"." + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                      std::to_wstring(attempt) + L".new";
        // CREATE_NEW never opens an existing file, so a name already taken leads to the next
        // attempt number. DELETE access is needed to set the mark for removal below.
        handle = ::CreateFileW(ForHost(staged.name).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                               CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) {
            return DosErrorFor(::GetLastError(), Operation::Other);
        }
    }
    FILE_DISPOSITION_INFO goes{TRUE};
    if (!::SetFileInformationByHandle(handle, FileDispositionInfo, &goes, sizeof goes) ||
        !IdentityOf(handle, made.identity)) {
        // Saved before the clean-up calls, which may change the last error. The delete by name
        // covers the case where the mark could not be set.
        DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        ::DeleteFileW(ForHost(staged.name).c_str());
        return DosErrorFor(error, Operation::Other);
    }
    made.id = nextFileId++;
    made.native = handle;
    made.kind = FileKind::Regular;
    made.size = 0;
    // From here the old file's handle belongs to the staged file, and PutStagedInPlace or
    // DropStaged closes it. When staging fails, it stays with the caller.
    if (old != nullptr) staged.old = old->native;
    return 0;
}

// Closes both handles whatever the outcome, so the caller must not use or close them afterwards.
int PutStagedInPlace(StagedFile& staged, NativeHandle made) {
    // Kept, and no longer hidden, once it is whole; then moved over.
    FILE_DISPOSITION_INFO stays{FALSE};
    // Times left at zero tell the host to keep the file's times; only the attributes change.
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    DWORD error = 0;
    // The mark must be cleared before the handle closes, or closing would delete the finished
    // file.
    if (!::SetFileInformationByHandle(made, FileDispositionInfo, &stays, sizeof stays) ||
        !::SetFileInformationByHandle(made, FileBasicInfo, &basic, sizeof basic)) {
        error = ::GetLastError();
    }
    if (!::CloseHandle(made) && error == 0) error = ::GetLastError();
    // Both files are closed before the move, since a handle that does not share deletion would
    // block the rename or the replacement.
    if (staged.replaces) ::CloseHandle(staged.old);
    if (error == 0 && !::MoveFileExW(ForHost(staged.name).c_str(), ForHost(staged.target).c_str(),
                                     MOVEFILE_REPLACE_EXISTING)) {
        error = ::GetLastError();
    }
    // The mark may already be gone, so closing alone might not have removed the new file. The
    // first error is the one reported.
    if (error != 0) {
        ::DeleteFileW(ForHost(staged.name).c_str());
        return DosErrorFor(error, Operation::Write);
    }
    return 0;
}

// Used instead of PutStagedInPlace, not after it, as both close the handles. The new file still
// carries its mark, so closing it deletes it, and the old file stays in place.
void DropStaged(StagedFile& staged, NativeHandle made) {
    ::CloseHandle(made);
    if (staged.replaces) ::CloseHandle(staged.old);
}

}  // namespace platform::host
