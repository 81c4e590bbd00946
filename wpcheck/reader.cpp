/*
 * Holds one function pointer for the whole process, which LoadReader fills and AskReader calls
 * through. Where loading has not been done or has failed, AskReader gives the default verdict: not
 * opened, no characters.
 */
#include "wpcheck/reader.h"

#include "platform/tree_libraries.h"
#include "wpcheck/modules.h"

namespace wpcheck {
namespace {

using ReadWordPerfect = int (*)(const unsigned char* bytes, std::size_t size, std::uint64_t* characters);

struct Reader {
    bool loaded = false;
    ReadWordPerfect read = nullptr;
    std::string error;
};

Reader TheReader;

#ifdef WP_READER_MODULE
void Load() {
    std::string error;
    void* module = OpenModule(WP_READER_MODULE, WP_MODULES_INSTALLED, error);
    if (module == nullptr) {
        TheReader.error = "libwpd cannot be loaded: " + error;
        return;
    }
    TheReader.read = reinterpret_cast<ReadWordPerfect>(platform::tree::LibraryFunction(module, "wpcheck_read_wordperfect"));
    if (TheReader.read == nullptr) TheReader.error = "libwpd cannot be loaded: its module lacks its function";
}
#else
void Load() { TheReader.error = "this build has no libwpd"; }
#endif

}  // namespace

bool HasReader() {
#ifdef WP_READER_MODULE
    return true;
#else
    return false;
#endif
}

bool LoadReader(std::string& error) {
    if (!TheReader.loaded) Load();
    // Set after a failure too, so a later call hands back the same error without trying to load
    // again.
    TheReader.loaded = true;
    error = TheReader.error;
    return TheReader.read != nullptr;
}

ReaderVerdict AskReader(const std::vector<std::uint8_t>& bytes) {
    ReaderVerdict verdict;
    if (TheReader.read == nullptr) return verdict;
    // The module's function gives 1 for a document it parsed and 0 otherwise, and writes the count
    // through the pointer.
    verdict.opens = TheReader.read(bytes.data(), bytes.size(), &verdict.characters) == 1;
    return verdict;
}

}  // namespace wpcheck
