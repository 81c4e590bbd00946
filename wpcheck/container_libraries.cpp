/*
 * Fills the table Lib with the addresses of library functions looked up by name at run time. Each
 * public loader goes through LoadOnce, which runs its group's loader a single time and gives later
 * callers the kept result. Code may call through a group's pointers in Lib only after that group's
 * loader has returned true, since they are null until then.
 */
#include "wpcheck/container_libraries.h"

#include <mutex>

#include "platform/tree_libraries.h"
#include "wpcheck/containers.h"
#include "wpcheck/modules.h"

namespace wpcheck {

Libraries Lib;

namespace {

// Each group of libraries is loaded once, by the first container that
// needs it, whichever thread meets it.
struct Loading {
    std::once_flag once;
    bool loaded = false;
    std::string error;
};

Loading archives;
Loading images;

void* Open(const char* name, std::string& error) { return platform::tree::OpenLibrary(name, error); }

// A table's pointer to one of the library's functions; error set for the
// first it lacks.
template <typename Pointer>
void Take(void* library, const char* name, Pointer& pointer, bool& found, std::string& error) {
    void* function = platform::tree::LibraryFunction(library, name);
    // Only the first missing name is reported, but the lookups go on, so after a failure the table
    // can hold a mix of set and null pointers.
    if (function == nullptr && found) {
        error = std::string(name) + " is missing from its library";
        found = false;
    }
    pointer = reinterpret_cast<Pointer>(function);
}

bool LoadArchives(std::string& error) {
    void* archive = Open(WP_LIBARCHIVE_NAME, error);
    // Each library is opened only if the one before it was, so a null lzma stands for a failure of
    // any of the three.
    void* zlib = archive != nullptr ? Open(WP_ZLIB_NAME, error) : nullptr;
    void* lzma = zlib != nullptr ? Open(WP_LZMA_NAME, error) : nullptr;
    if (lzma == nullptr) return false;
    bool found = true;
#define WP_FIND(library) [&](const char* name, auto& pointer) { Take(library, name, pointer, found, error); }
    auto inArchive = WP_FIND(archive);
    auto inZlib = WP_FIND(zlib);
    auto inLzma = WP_FIND(lzma);
#undef WP_FIND
// For archive_read_new this gives inArchive("archive_read_new", Lib.archive_read_new), and the
// field's own type sets the cast in Take.
#define WP_FIND_ARCHIVE(name) inArchive(#name, Lib.name);
#define WP_FIND_ZLIB(name) inZlib(#name, Lib.name);
#define WP_FIND_LZMA(name) inLzma(#name, Lib.name);
    WP_ARCHIVE_CALLS(WP_FIND_ARCHIVE)
    WP_ZLIB_CALLS(WP_FIND_ZLIB)
    WP_LZMA_CALLS(WP_FIND_LZMA)
#undef WP_FIND_ARCHIVE
#undef WP_FIND_ZLIB
#undef WP_FIND_LZMA
    return found;
}

bool LoadImages(std::string& error) {
#ifdef WP_IMAGES_MODULE
    void* tsk = OpenModule(WP_IMAGES_MODULE, WP_MODULES_INSTALLED, error);
#else
    void* tsk = Open(WP_TSK_NAME, error);
#endif
    if (tsk == nullptr) return false;
    bool found = true;
#define WP_FIND_TSK(name) Take(tsk, #name, Lib.name, found, error);
    WP_TSK_CALLS(WP_FIND_TSK)
#undef WP_FIND_TSK
    return found;
}

bool LoadOnce(Loading& loading, bool (*load)(std::string&), std::string& error) {
    // A load that returns false still counts as done, so a failure is final for the run. Threads
    // arriving meanwhile wait here, so the result is complete when they read it.
    std::call_once(loading.once, [&] { loading.loaded = load(loading.error); });
    error = loading.error;
    return loading.loaded;
}

}  // namespace

bool LoadArchiveLibraries(std::string& error) { return LoadOnce(archives, LoadArchives, error); }

bool LoadImageLibrary(std::string& error) { return LoadOnce(images, LoadImages, error); }

// When the archive group fails, the image library is not tried and error keeps the archive group's
// reason.
bool LoadContainerLibraries(std::string& error) { return LoadArchiveLibraries(error) && LoadImageLibrary(error); }

}  // namespace wpcheck
