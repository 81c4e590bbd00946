// wpcheck's door to host paths on WASI: no shared libraries, no scratch
// files (wpcheck opens no containers here), standard input as the list of
// paths, and a file put in place by a rename, as on POSIX.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/tree_files.h"
#include "platform/tree_libraries.h"
#include "platform/tree_output.h"
#include "platform/tree_paths.h"
#include "platform/posix/host.h"

namespace platform::tree {

void* OpenLibrary(const char* name, std::string& error) {
    error = std::string("cannot load ") + name + ": this host loads no libraries";
    return nullptr;
}

void* LibraryFunction(void*, const char*) { return nullptr; }

std::string ProgramFolder() { return {}; }

void SettleTimeZone() {}

bool TakeOwnOpenFiles() { return false; }

std::uint64_t ScratchFreeSpace() { return 0; }

bool OpenScratch(HostFile&, std::string& error) {
    error = "this host keeps no scratch files";
    return false;
}

bool OpenList(const std::string& path, HostFile& file, std::string& error) {
    // Standard input is taken as it is: WASI cannot copy a handle, and the
    // run ends with the list.
    int handle = path == "-" ? 0 : ::open(path.c_str(), O_RDONLY);
    struct stat status;
    if (handle < 0 || ::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
        error = handle < 0 ? std::strerror(errno) : "is a folder";
        if (handle > 0) ::close(handle);
        return false;
    }
    file.handle = handle;
    file.size = 0;
    return true;
}

bool MayReplace(const std::string& path, const PathInfo& keep, std::string& error) {
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    return host::MayReplaceFound(status, keep.device, keep.object, error);
}

bool WriteWhole(const std::string& path, std::string_view text, const PathInfo& keep, std::string& error) {
    std::string beside = path + ".wpcheck-new";
    int handle = ::open(beside.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (handle < 0) {
        error = std::strerror(errno);
        return false;
    }
    return host::PutInPlace(handle, beside, path, text, keep.device, keep.object, error);
}

}  // namespace platform::tree
