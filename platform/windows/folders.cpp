// From a DOS name to a host path: the host's own drives, each with its
// current folder; names found as the host finds them, and by the aliases of
// the entries the volume keeps no short name for.
#include <algorithm>
#include <map>
#include <vector>

#include "platform/dos_rules.h"
#include "platform/windows/host.h"

namespace platform::host {
namespace {

struct ListedEntry {
    std::string hostName;
    std::string shortName;
    std::uint8_t flags = 0;
};

struct PathState {
    std::wstring workingFolder;
    std::map<std::wstring, std::vector<ListedEntry>> listings;
    std::map<int, std::string> shortForms;  // of the drives' current folders
};

PathState paths;

// The programs never change their working folder, so it is asked for once.
const std::wstring& WorkingFolder() {
    std::wstring& known = paths.workingFolder;
    if (known.empty()) {
        known.resize(::GetCurrentDirectoryW(0, nullptr));
        known.resize(::GetCurrentDirectoryW(static_cast<DWORD>(known.size()), known.data()));
    }
    return known;
}

// Characters that no host name holds and that the host's look-up would
// take as wildcards of its own.
bool MayNameAnEntry(std::string_view component) {
    return !component.empty() && component.find_first_of("*?<>\"|/\\:") == std::string_view::npos;
}

// What an entry is, by its DOS attribute bits: a link is looked through,
// hidden and system entries are hidden, and a device is neither file nor folder.
std::uint8_t FlagsFor(DWORD attributes) {
    std::uint8_t flags = 0;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        flags |= kEntryDirectory;
    } else if (!(attributes & FILE_ATTRIBUTE_DEVICE)) {
        flags |= kEntryRegular;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) flags = kEntryAskHost;
    if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) flags |= kEntryHidden;
    return flags;
}

// Reads a folder and gives every entry its short name: its own, the
// volume's, or else an alias.
bool ReadListing(const std::wstring& folder, std::vector<ListedEntry>& listing) {
    WIN32_FIND_DATAW data;
    HANDLE search = ::FindFirstFileExW(ForHost(JoinHostPath(folder, "*")).c_str(), FindExInfoStandard, &data,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    ShortNameBook book;
    do {
        std::string name = Narrow(data.cFileName);
        if (name == "." || name == "..") continue;
        std::uint8_t flags = FlagsFor(data.dwFileAttributes);
        std::string shortName = EnterName(book, name, Narrow(data.cAlternateFileName), flags);
        // The book keeps a name without a short name until it has its alias.
        if (!shortName.empty()) listing.push_back({std::move(name), std::move(shortName), flags});
    } while (::FindNextFileW(search, &data));
    ::FindClose(search);
    if (book.full) return false;

    GiveAliases(book);
    for (const AliasedName& named : book.longNames) {
        // A name whose number would leave no valid DOS name has no alias.
        std::string alias(AsText(AliasOf(named)));
        if (!alias.empty()) listing.push_back({std::string(HostNameOf(book, named)), std::move(alias), named.tag});
    }
    std::sort(listing.begin(), listing.end(), [](const ListedEntry& a, const ListedEntry& b) {
        if (a.shortName != b.shortName) return ComesBefore(a.shortName, b.shortName);
        return ComesBefore(a.hostName, b.hostName);
    });
    return true;
}

const std::vector<ListedEntry>* ListingOf(const std::wstring& folder) {
    auto known = paths.listings.find(folder);
    if (known != paths.listings.end()) return &known->second;
    std::vector<ListedEntry> listing;
    if (!ReadListing(folder, listing)) return nullptr;
    return &paths.listings.emplace(folder, std::move(listing)).first->second;
}

HostEntry Found(const ListedEntry& entry) { return {entry.hostName, entry.shortName, entry.flags}; }

std::wstring ParentOf(const std::wstring& path) {
    std::size_t last = path.find_last_of(L'\\');
    if (last == std::wstring::npos || last <= 2) return path.substr(0, std::min<std::size_t>(path.size(), 3));
    return path.substr(0, last);
}

std::wstring RootOf(int drive) {
    std::wstring root = L"A:\\";
    root[0] = static_cast<wchar_t>(L'A' + drive - 1);
    return root;
}

}  // namespace

bool DriveExists(int drive) { return drive >= 1 && drive <= 26 && (::GetLogicalDrives() >> (drive - 1)) & 1; }

int CurrentDrive() {
    const std::wstring& folder = WorkingFolder();
    wchar_t letter = folder.size() >= 2 && folder[1] == L':' ? folder[0] : L'C';
    if (letter >= L'a' && letter <= L'z') letter = static_cast<wchar_t>(letter - 32);
    // A folder on a share has no drive: names without one start at C:.
    return letter >= L'A' && letter <= L'Z' ? letter - L'A' + 1 : 3;
}

int TakeDrive(std::string_view& name) {
    if (name.size() < 2 || name[1] != ':') return CurrentDrive();
    char letter = FoldCase(name[0]);
    name.remove_prefix(2);
    return letter >= 'A' && letter <= 'Z' ? letter - 'A' + 1 : 0;
}

std::wstring CurrentFolderOf(int drive) {
    std::wstring folder;
    if (drive == CurrentDrive()) {
        folder = WorkingFolder();
    } else {
        // The host keeps every drive's own current folder.
        std::wstring bare = RootOf(drive).substr(0, 2);
        folder.resize(::GetFullPathNameW(bare.c_str(), 0, nullptr, nullptr));
        folder.resize(::GetFullPathNameW(bare.c_str(), static_cast<DWORD>(folder.size()), folder.data(), nullptr));
    }
    if (folder.size() < 3 || folder[1] != L':') return RootOf(drive);
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    return folder;
}

std::wstring ForHost(const std::wstring& path) {
    if (path.size() < 240 || path.starts_with(L"\\\\?\\")) return path;
    if (path[1] == L':') return L"\\\\?\\" + path;
    // \\server\share\... on the network.
    if (path.starts_with(L"\\\\") && !path.starts_with(L"\\\\.\\")) return L"\\\\?\\UNC\\" + path.substr(2);
    return path;
}

std::wstring JoinHostPath(const std::wstring& folder, std::string_view entry) {
    // Paths are made whole here, for the host's look-up of a long path
    // takes them as they are.
    if (entry == ".") return folder;
    if (entry == "..") return ParentOf(folder);
    if (!folder.empty() && folder.back() == L'\\') return folder + Wide(entry);
    return folder + L"\\" + Wide(entry);
}

bool FindEntry(const std::wstring& folder, std::string_view component, HostEntry& found) {
    if (!MayNameAnEntry(component)) return false;
    WIN32_FIND_DATAW data;
    HANDLE search = ::FindFirstFileExW(ForHost(JoinHostPath(folder, component)).c_str(), FindExInfoStandard, &data,
                                       FindExSearchNameMatch, nullptr, 0);
    if (search != INVALID_HANDLE_VALUE) {
        ::FindClose(search);
        // An entry with a name of its own or the volume's needs no listing.
        ShortNameBook one;
        found = {Narrow(data.cFileName), {}, FlagsFor(data.dwFileAttributes)};
        found.shortName = EnterName(one, found.hostName, Narrow(data.cAlternateFileName));
        if (!found.shortName.empty()) return true;
    } else {
        // Only an alias of the layer's own is left, and every alias holds "~".
        std::string upper = UpperCaseDos(component);
        if (upper.find('~') == std::string::npos || !IsValidDosName(upper)) return false;
    }
    const std::vector<ListedEntry>* listing = ListingOf(folder);
    if (listing == nullptr) return false;
    std::string upper = UpperCaseDos(component);
    for (const ListedEntry& entry : *listing) {
        bool named = search != INVALID_HANDLE_VALUE ? entry.hostName == found.hostName : entry.shortName == upper;
        if (named) {
            found = Found(entry);
            return true;
        }
    }
    return false;
}

bool ReadFolder(const std::wstring& folder) { return ListingOf(folder) != nullptr; }

bool NextEntry(const std::wstring& folder, std::size_t& position, HostEntry& found) {
    const std::vector<ListedEntry>* listing = ListingOf(folder);
    if (listing == nullptr || position >= listing->size()) return false;
    found = Found((*listing)[position++]);
    return true;
}

void ForgetFolder(const std::wstring& folder) { paths.listings.erase(folder); }

std::string ShortFormOfCurrentFolder(int drive) {
    auto known = paths.shortForms.find(drive);
    if (known != paths.shortForms.end()) return known->second;
    std::wstring host = CurrentFolderOf(drive);
    std::wstring parent = host.substr(0, 3);
    std::string form;
    std::size_t start = 3;
    while (start < host.size()) {
        std::size_t end = std::min(host.find(L'\\', start), host.size());
        std::string component = Narrow(std::wstring_view(host).substr(start, end - start));
        start = end + 1;
        if (component.empty()) continue;
        HostEntry entry;
        form += "\\";
        form += FindEntry(parent, component, entry) ? entry.shortName : UpperCaseDos(component);
        parent = JoinHostPath(parent, component);
    }
    if (form.empty()) form.assign(1, '\\');
    return paths.shortForms[drive] = form;
}

bool StartWalk(std::string_view& folders, bool slashSeparates, std::wstring& folder) {
    int drive = TakeDrive(folders);
    bool fromRoot = !folders.empty() && IsDosSeparator(folders.front(), slashSeparates);
    if (!DriveExists(drive)) {
        folder = drive == 0 ? std::wstring{} : RootOf(drive);
        return false;
    }
    folder = fromRoot ? RootOf(drive) : CurrentFolderOf(drive);
    if (fromRoot) folders.remove_prefix(1);
    return true;
}

std::uint8_t KindThroughLinks(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(ForHost(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return 0;
    return FlagsFor(attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT));
}

bool HostFolderOf(std::string_view text, std::wstring& folder) {
    std::wstring given = Wide(text.empty() ? "." : text);
    folder.assign(::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr), L'\0');
    folder.resize(::GetFullPathNameW(given.c_str(), static_cast<DWORD>(folder.size()), folder.data(), nullptr));
    if (folder.size() > 3 && folder.back() == L'\\') folder.pop_back();
    DWORD attributes = ::GetFileAttributesW(ForHost(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string TextOf(const std::wstring& path) { return Narrow(path); }

std::wstring PathOf(std::string_view text) { return Wide(text); }

int AttributesOf(const std::wstring& path, std::uint16_t& attributes) {
    DWORD found = ::GetFileAttributesW(ForHost(path).c_str());
    if (found == INVALID_FILE_ATTRIBUTES) return kFileNotFound;
    // The entry's own DOS bits: read-only, hidden, system, directory, archive.
    attributes = static_cast<std::uint16_t>(found & 0x37);
    return 0;
}

bool IdentityOf(HANDLE file, FileIdentity& identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.object = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

void ResetPaths() { paths = PathState{}; }

}  // namespace platform::host
