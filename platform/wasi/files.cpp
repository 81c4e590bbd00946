// Opening on WASI: files of the preopened folder alone, no FIFOs to wait
// on and no locks (the embedder runs one command at a time over its
// folder), no holes that the host would tell, and no signals: a new file
// has a name of its own until it is put in place.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/host.h"

namespace platform::host {

int OpenNative(const std::string& path, Access access, OpenedFile& opened) {
    int flags = O_RDONLY;
    if (access == Access::Write) flags = O_WRONLY;
    int handle = ::open(path.c_str(), flags, 0666);
    // A folder opens for looking at only.
    if (handle < 0 && access == Access::Identify && errno == EISDIR) handle = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    if (handle < 0) return DosErrorFor(errno, Operation::Other);
    return DescribeOpened(handle, opened);
}

void NextDataStretch(NativeHandle, std::uint64_t at, std::uint64_t end, std::uint64_t& dataStart, std::uint64_t& dataEnd) {
    dataStart = at;
    dataEnd = end;
}

int StageFile(const std::string& target, const OpenedFile* old, OpenedFile& made, StagedFile& staged) {
    staged = StagedFile{};
    staged.target = target;
    staged.replaces = old != nullptr;
    std::size_t slash = target.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string last = target.substr(folder.size()).substr(0, 64);
    for (unsigned attempt = 0;; ++attempt) {
        staged.name = folder + "." + last + "." + std::to_string(attempt) + ".new";
        int handle = ::open(staged.name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (handle < 0 && errno == EEXIST) continue;
        if (handle < 0) return DosErrorFor(errno, Operation::Other);
        if (int code = DescribeOpened(handle, made); code != 0) {
            ::unlink(staged.name.c_str());
            return code;
        }
        if (old != nullptr) staged.old = old->native;
        return 0;
    }
}

int PutStagedInPlace(StagedFile& staged, NativeHandle made) {
    int closed = ::close(made);
    int error = closed == 0 ? 0 : errno;
    if (staged.replaces) ::close(staged.old);
    if (error == 0 && ::rename(staged.name.c_str(), staged.target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(staged.name.c_str());
    return error == 0 ? 0 : DosErrorFor(error, Operation::Write);
}

void DropStaged(StagedFile& staged, NativeHandle made) {
    ::close(made);
    if (staged.replaces) ::close(staged.old);
    ::unlink(staged.name.c_str());
}

}  // namespace platform::host
