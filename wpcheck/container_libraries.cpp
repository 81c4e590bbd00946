#include "wpcheck/container_libraries.h"

#include <type_traits>

#include "platform/tree_libraries.h"
#include "wpcheck/containers.h"

namespace wpcheck {

Libraries Lib;

bool LoadContainerLibraries(std::string& error) {
    if (Lib.loaded) return true;
    void* archive = platform::tree::OpenLibrary(WP_LIBARCHIVE_NAME, error);
    void* tsk = archive != nullptr ? platform::tree::OpenLibrary(WP_TSK_NAME, error) : nullptr;
    void* zlib = tsk != nullptr ? platform::tree::OpenLibrary(WP_ZLIB_NAME, error) : nullptr;
    void* lzma = zlib != nullptr ? platform::tree::OpenLibrary(WP_LZMA_NAME, error) : nullptr;
    if (lzma == nullptr) return false;
    bool found = true;
    auto find = [&](void* library, const char* name, auto& pointer) {
        void* function = platform::tree::LibraryFunction(library, name);
        if (function == nullptr && found) {
            error = std::string(name) + " is missing from its library";
            found = false;
        }
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(function);
    };
#define WP_FIND_ARCHIVE(name) find(archive, #name, Lib.name);
#define WP_FIND_TSK(name) find(tsk, #name, Lib.name);
#define WP_FIND_ZLIB(name) find(zlib, #name, Lib.name);
#define WP_FIND_LZMA(name) find(lzma, #name, Lib.name);
    WP_ARCHIVE_CALLS(WP_FIND_ARCHIVE)
    WP_TSK_CALLS(WP_FIND_TSK)
    WP_ZLIB_CALLS(WP_FIND_ZLIB)
    WP_LZMA_CALLS(WP_FIND_LZMA)
#undef WP_FIND_ARCHIVE
#undef WP_FIND_TSK
#undef WP_FIND_ZLIB
#undef WP_FIND_LZMA
    Lib.loaded = found;
    return found;
}

}  // namespace wpcheck
