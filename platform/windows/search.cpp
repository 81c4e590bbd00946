// The directory search (find first, find next) and the attribute query, by
// the entries' own attribute bits.
#include "platform/dos_rules.h"
#include "platform/name_steps.h"
#include "platform/windows/host.h"

namespace platform {

namespace {

constexpr DWORD kNotSearched = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                               FILE_ATTRIBUTE_DEVICE;

// With attribute mask 1: ordinary files and read-only ones, neither hidden
// nor system. A link counts as what it leads to.
bool IsSearched(const std::wstring& folder, const host::FoundEntry& entry) {
    if (entry.attributes & kNotSearched) return false;
    if (!(entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    DWORD target = ::GetFileAttributesW(host::ForHost(host::JoinHostPath(folder, entry.hostName)).c_str());
    return target != INVALID_FILE_ATTRIBUTES && !(target & kNotSearched);
}

}  // namespace

int FindFirstFile(std::string_view pattern, SearchRecord& search) {
    search = SearchRecord{};
    std::string_view folders;
    std::string namePattern;
    host::ReachedFolder reached;
    if (!SplitSearchPattern(pattern, folders, namePattern) || !host::WalkFolders(folders, false, reached)) {
        return kPathNotFound;
    }
    search.folder = host::Narrow(reached.path);
    search.pattern = namePattern;
    return FindNextFile(search);
}

int FindNextFile(SearchRecord& search) {
    std::wstring folder = host::Wide(search.folder);
    host::FoundEntry entry;
    while (host::ForEachEntry(folder, search.next, entry)) {
        // Names that differ only in case share a short name, and appear once.
        if (entry.shortName == search.name) continue;
        if (!MatchesDosPattern(entry.shortName, search.pattern) || !IsSearched(folder, entry)) continue;
        search.name = entry.shortName;
        return 0;
    }
    return kNoMoreFiles;
}

bool ListHostFolder(std::string_view hostPath, std::vector<FolderEntry>& entries) {
    std::wstring given = host::Wide(hostPath.empty() ? "." : hostPath);
    std::wstring folder(::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), L'\0');
    folder.resize(::GetFullPathNameW(given.c_str(), static_cast<DWORD>(folder.size()), folder.data(), nullptr));
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    entries.clear();
    DWORD attributes = ::GetFileAttributesW(host::ForHost(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    std::size_t position = 0;
    host::FoundEntry entry;
    while (host::ForEachEntry(folder, position, entry)) {
        bool directory = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back({entry.shortName, entry.hostName, directory, !directory && !(entry.attributes & FILE_ATTRIBUTE_DEVICE),
                           (entry.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0});
    }
    return true;
}

int QueryAttributes(std::string_view dosName, std::uint16_t& attributes) {
    attributes = 0;
    host::Resolved where = host::Resolve(dosName, false);
    if (where.code != 0) return where.code;
    DWORD found = ::GetFileAttributesW(host::ForHost(where.path).c_str());
    if (found == INVALID_FILE_ATTRIBUTES) return kFileNotFound;
    // The entry's own DOS bits: read-only, hidden, system, directory, archive.
    attributes = static_cast<std::uint16_t>(found & 0x37);
    return 0;
}

}  // namespace platform
