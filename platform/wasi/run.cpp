// The host's side of the run on WASI: no signals to set aside, no handle to
// put in a closed one's place, and no unwinding. Debian's C++ runtime for
// WASI is built without exceptions, so a throw ends the process: the end of
// a run (RunEnded) with its exit code, as a command's end should be; any
// other with a word on standard error.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "platform/tree_console.h"
#include "platform/posix/host.h"

namespace platform::host {

bool PrepareRun(ConsoleKind console) {
    // The embedder gives the standard handles; a missing one stays missing.
    return ::fcntl(ConsoleHandle(console), F_GETFD) != -1;
}

}  // namespace platform::host

namespace platform::tree {
namespace {

LastWords lastWords = nullptr;

}  // namespace

void SetLastWords(LastWords words) { lastWords = words; }

}  // namespace platform::tree

extern "C" {

void* __cxa_allocate_exception(std::size_t size) noexcept {
    void* room = std::aligned_alloc(16, (size + 15) / 16 * 16);
    if (room == nullptr) std::abort();
    return room;
}

[[noreturn]] void __cxa_throw(void* thrown, std::type_info* type, void (*)(void*)) {
    if (*type == typeid(platform::RunEnded)) std::exit(static_cast<platform::RunEnded*>(thrown)->exitCode);
    if (platform::tree::lastWords != nullptr) {
        int code = platform::tree::lastWords(thrown, *type);
        if (code >= 0) std::exit(code);
    }
    // Nothing is caught on this host: what would have been reported as a
    // failure of the run is said as well as it can be.
    platform::host::WriteStandardError("stopped: ");
    platform::host::WriteStandardError(type->name());
    platform::host::WriteStandardError("\n");
    std::exit(70);
}

}  // extern "C"
