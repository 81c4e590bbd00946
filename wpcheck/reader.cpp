#include "wpcheck/reader.h"

#include <mutex>

#include "platform/tree_libraries.h"
#include "platform/tree_paths.h"

namespace wpcheck {
namespace {

using ReadWordPerfect = int (*)(const unsigned char* bytes, std::size_t size, std::uint64_t* characters);

struct Reader {
    std::once_flag loading;
    ReadWordPerfect read = nullptr;
    std::string error;
    // libwpd is not said to read two documents at once safely.
    std::mutex reading;
};

Reader TheReader;

#ifdef WP_READER_MODULE
// Beside wpcheck in a build; where the package installs it otherwise.
void Load() {
    std::string beside = platform::tree::ProgramFolder();
    void* module = nullptr;
    std::string error;
    if (!beside.empty()) module = platform::tree::OpenLibrary(platform::tree::JoinPath(beside, WP_READER_MODULE).c_str(), error);
    if (module == nullptr) module = platform::tree::OpenLibrary(WP_READER_DIR "/" WP_READER_MODULE, error);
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
    std::call_once(TheReader.loading, Load);
    error = TheReader.error;
    return TheReader.read != nullptr;
}

ReaderVerdict AskReader(const std::vector<std::uint8_t>& bytes) {
    ReaderVerdict verdict;
    if (TheReader.read == nullptr) return verdict;
    std::lock_guard<std::mutex> hold(TheReader.reading);
    verdict.opens = TheReader.read(bytes.data(), bytes.size(), &verdict.characters) == 1;
    return verdict;
}

}  // namespace wpcheck
