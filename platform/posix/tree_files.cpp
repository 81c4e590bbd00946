// What wpcheck's door to host paths does the POSIX way alone: shared
// libraries, scratch files, standard input as a list, a file put in place,
// a thread's own table of open files.
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/tree_console.h"
#include "platform/tree_files.h"
#include "platform/tree_libraries.h"
#include "platform/tree_output.h"
#include "platform/tree_paths.h"
#include "platform/posix/host.h"

namespace platform::tree {

void* OpenLibrary(const char* name, std::string& error) {
    void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = ::dlerror();
        error = why != nullptr ? why : std::string("cannot load ") + name;
    }
    return library;
}

void* LibraryFunction(void* library, const char* name) { return ::dlsym(library, name); }

std::string ProgramFolder() {
    std::string path(4096, '\0');
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    path.resize(static_cast<std::size_t>(length));
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

bool TakeOwnOpenFiles() {
#ifdef __linux__
    return ::unshare(CLONE_FILES) == 0;
#else
    return false;
#endif
}

// glibc's own default, named: the same zone, read once.
void SettleTimeZone() { ::setenv("TZ", ":/etc/localtime", 0); }

namespace {

std::string ScratchFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

}  // namespace

std::uint64_t ScratchFreeSpace() {
    struct statvfs info;
    if (::statvfs(ScratchFolder().c_str(), &info) != 0) return 0;
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool OpenScratch(HostFile& file, std::string& error) {
    std::string where = ScratchFolder();
    // Nameless where the file system allows it; else named and unlinked at once.
    int handle = ::open(where.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (handle < 0) {
        std::string name = where + "/wpcheck-XXXXXX";
        handle = ::mkostemp(name.data(), O_CLOEXEC);
        if (handle < 0) {
            error = "cannot make a scratch file in " + where + ": " + std::strerror(errno);
            return false;
        }
        ::unlink(name.c_str());
    }
    file = HostFile{};
    file.handle = handle;
    return true;
}

bool OpenList(const std::string& path, HostFile& file, std::string& error) {
    int handle = path == "-" ? ::fcntl(0, F_DUPFD_CLOEXEC, 0) : ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    struct stat status;
    if (handle < 0 || ::fstat(handle, &status) != 0 || S_ISDIR(status.st_mode)) {
        error = handle < 0 ? std::strerror(errno) : "is a folder";
        if (handle >= 0) ::close(handle);
        return false;
    }
    file.handle = handle;
    file.size = 0;
    return true;
}

bool MayReplace(const std::string& path, const PathInfo& keep, std::string& error) {
    // Opened only to be looked at: a FIFO's other end is not waited for,
    // and a device is not opened.
    int handle = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (handle < 0) {
        if (errno == ENOENT) return true;
        error = std::strerror(errno);
        return false;
    }
    struct stat status;
    bool known = ::fstat(handle, &status) == 0;
    ::close(handle);
    if (!known) {
        error = "not a regular file";
        return false;
    }
    return host::MayReplaceFound(status, keep.device, keep.object, error);
}

bool WriteWhole(const std::string& path, std::string_view text, const PathInfo& keep, std::string& error) {
    std::string beside = path + ".wpcheck-XXXXXX";
    int handle = ::mkstemp(beside.data());
    if (handle < 0) {
        error = std::strerror(errno);
        return false;
    }
    // As a file made by open(2) would be: 0666 less the umask.
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(handle, 0666 & ~mask) != 0) {
        error = std::strerror(errno);
        ::close(handle);
        ::unlink(beside.c_str());
        return false;
    }
    return host::PutInPlace(handle, beside, path, text, keep.device, keep.object, error);
}

// Every throw here unwinds to its catch.
void SetLastWords(LastWords) {}

}  // namespace platform::tree
