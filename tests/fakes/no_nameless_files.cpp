// A file system that makes no nameless files: loaded before the C library
// (LD_PRELOAD), it refuses every open with O_TMPFILE, as a file system
// without them does, so that a program falls back on named ones.
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using Open = int (*)(const char*, int, ...);

int Refused() {
    errno = EOPNOTSUPP;
    return -1;
}

mode_t ModeOf(int flags, va_list& rest) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(rest, int)) : 0;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    static auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, "open"));
    va_list rest;
    va_start(rest, flags);
    mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    if ((flags & O_TMPFILE) == O_TMPFILE) return Refused();
    return real(path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    mode_t mode = ModeOf(flags, rest);
    va_end(rest);
    return open(path, flags, mode);
}
