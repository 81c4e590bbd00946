// A host disk that fails: loaded before the C library (LD_PRELOAD), it
// makes every read of one file (WP_FAIL_READS_OF) from one offset on
// (WP_FAIL_READS_FROM) fail with EIO, as a bad sector would; a read that
// begins before that offset gets the bytes before it.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using Pread = ssize_t (*)(int, void*, size_t, off_t);

bool IsFailingFile(int handle) {
    const char* path = std::getenv("WP_FAIL_READS_OF");
    struct stat failing {};
    struct stat read {};
    return path != nullptr && ::stat(path, &failing) == 0 && ::fstat(handle, &read) == 0 &&
           failing.st_dev == read.st_dev && failing.st_ino == read.st_ino;
}

}  // namespace

extern "C" ssize_t pread(int handle, void* into, size_t count, off_t offset) {
    static auto real = reinterpret_cast<Pread>(::dlsym(RTLD_NEXT, "pread"));
    if (count > 0 && IsFailingFile(handle)) {
        off_t from = std::strtoll(std::getenv("WP_FAIL_READS_FROM") ? std::getenv("WP_FAIL_READS_FROM") : "0", nullptr, 10);
        if (offset >= from) {
            errno = EIO;
            return -1;
        }
        if (offset + static_cast<off_t>(count) > from) count = static_cast<size_t>(from - offset);
    }
    return real(handle, into, count, offset);
}

extern "C" ssize_t pread64(int handle, void* into, size_t count, off_t offset) { return pread(handle, into, count, offset); }
