#include "wpcheck/reader.h"

#include "platform/tree_libraries.h"
#include "platform/tree_paths.h"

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
// Beside wpcheck in a build; installed, in its folder below the libraries'.
void Load() {
    std::string folder = platform::tree::ProgramFolder();
    if (folder.empty()) {
        TheReader.error = "libwpd cannot be loaded: the folder wpcheck runs from cannot be told";
        return;
    }
    std::string error;
    void* module = platform::tree::OpenLibrary(platform::tree::JoinPath(folder, WP_READER_MODULE).c_str(), error);
    if (module == nullptr) {
        std::string installed = platform::tree::JoinPath(platform::tree::JoinPath(folder, WP_READER_INSTALLED), WP_READER_MODULE);
        module = platform::tree::OpenLibrary(installed.c_str(), error);
    }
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
    TheReader.loaded = true;
    error = TheReader.error;
    return TheReader.read != nullptr;
}

ReaderVerdict AskReader(const std::vector<std::uint8_t>& bytes) {
    ReaderVerdict verdict;
    if (TheReader.read == nullptr) return verdict;
    verdict.opens = TheReader.read(bytes.data(), bytes.size(), &verdict.characters) == 1;
    return verdict;
}

}  // namespace wpcheck
