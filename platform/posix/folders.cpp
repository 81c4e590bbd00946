// From a DOS name to a host path: drive C: is the host root, each component
// is found without regard to the case of a to z.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/dos_rules.h"
#include "platform/posix/host.h"

namespace platform::host {
namespace {

// A folder as the programs see it, read once a run: every entry with its
// short name, sorted by it (and names equal to DOS by their host bytes).
// An entry holds its host name as a case mask over its short name when it
// has a name of its own, so that a folder of a million files stays small;
// the long names that need an alias are kept whole beside it.
constexpr std::uint8_t kAliased = 16;  // beside the kEntry flags

constexpr std::size_t kShortNameRoom = 12;

struct ListedEntry {
    std::array<char, kShortNameRoom> shortName{};  // padded with NULs
    std::uint8_t flags = 0;
    // Own names: bit i set when host character i is a lower-case letter.
    // Aliases: the index of the host name among the long names.
    std::array<std::uint8_t, 3> extra{};
};

struct LongName {
    std::string hostName;
    std::uint8_t flags = 0;
};

struct Listing {
    std::deque<ListedEntry> entries;
    std::vector<LongName> longNames;  // in byte order
};

struct PathState {
    std::string workingDirectory;
    std::string workingDirectoryShort;  // "\HOME\ANN\WP" once asked for
    std::map<std::string, Listing> listings;
};

PathState paths;

std::string_view ShortNameOf(const ListedEntry& entry) {
    std::string_view name(entry.shortName.data(), kShortNameRoom);
    return name.substr(0, name.find('\0'));
}

// In the byte order of their short names: memcmp compares unsigned bytes,
// and the NULs that pad a shorter name sort it first.
bool ShortNameBefore(const ListedEntry& a, const ListedEntry& b) {
    return std::memcmp(a.shortName.data(), b.shortName.data(), kShortNameRoom) < 0;
}

std::uint32_t ExtraOf(const ListedEntry& entry) {
    return entry.extra[0] | (std::uint32_t{entry.extra[1]} << 8) | (std::uint32_t{entry.extra[2]} << 16);
}

void SetExtra(ListedEntry& entry, std::uint32_t value) {
    for (std::size_t i = 0; i < 3; ++i) entry.extra[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string HostNameOf(const Listing& listing, const ListedEntry& entry) {
    if (entry.flags & kAliased) return listing.longNames[ExtraOf(entry)].hostName;
    std::string name(ShortNameOf(entry));
    std::uint32_t lower = ExtraOf(entry);
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (lower & (1u << i)) name[i] = static_cast<char>(name[i] + 32);
    }
    return name;
}

std::uint8_t FlagsFor(unsigned char type, std::string_view name) {
    std::uint8_t flags = type == DT_REG ? kEntryRegular : type == DT_DIR ? kEntryDirectory
                         : (type == DT_LNK || type == DT_UNKNOWN) ? kEntryAskHost
                                                                   : 0;
    if (!name.empty() && name.front() == '.') flags |= kEntryHidden;
    return flags;
}

void SetShortName(ListedEntry& entry, std::string_view name) {
    std::copy_n(name.begin(), std::min(name.size(), kShortNameRoom), entry.shortName.begin());
}

// Reads a folder and gives every entry its short name.
bool ReadListing(const std::string& directory, Listing& listing) {
    DIR* folder = ::opendir(directory.c_str());
    if (folder == nullptr) return false;
    ShortNameBook book;
    while (dirent* found = ::readdir(folder)) {
        std::string_view name = found->d_name;
        if (name == "." || name == "..") continue;
        std::uint8_t flags = FlagsFor(found->d_type, name);
        std::string own = EnterName(book, name, {}, flags);
        if (own.empty()) continue;  // the book keeps it until it has its alias
        ListedEntry entry;
        SetShortName(entry, own);
        entry.flags = flags;
        std::uint32_t lower = 0;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] >= 'a' && name[i] <= 'z') lower |= 1u << i;
        }
        SetExtra(entry, lower);
        listing.entries.push_back(entry);
    }
    ::closedir(folder);

    GiveAliases(book);
    listing.longNames.reserve(book.longNames.size());
    for (AliasedName& named : book.longNames) {
        ListedEntry entry;
        SetShortName(entry, named.alias);
        entry.flags = static_cast<std::uint8_t>(named.tag) | kAliased;
        SetExtra(entry, static_cast<std::uint32_t>(listing.longNames.size()));
        listing.entries.push_back(entry);
        listing.longNames.push_back({std::move(named.hostName), static_cast<std::uint8_t>(named.tag)});
    }
    // Names that share a short name (they differ only in case) stand in the
    // byte order of their host names.
    std::sort(listing.entries.begin(), listing.entries.end(), [&](const ListedEntry& a, const ListedEntry& b) {
        if (ShortNameOf(a) != ShortNameOf(b)) return ShortNameBefore(a, b);
        return ComesBefore(HostNameOf(listing, a), HostNameOf(listing, b));
    });
    return true;
}

Listing* ListingOf(const std::string& directory, bool readIfMissing) {
    auto known = paths.listings.find(directory);
    if (known != paths.listings.end()) return &known->second;
    if (!readIfMissing) return nullptr;
    Listing listing;
    if (!ReadListing(directory, listing)) return nullptr;
    return &paths.listings.emplace(directory, std::move(listing)).first->second;
}

HostEntry Found(const Listing& listing, const ListedEntry& entry) {
    return {HostNameOf(listing, entry), std::string(ShortNameOf(entry)), entry.flags};
}

// The entry a component names in a folder's listing, in the order of
// preference: its exact host spelling, then the entry whose short name it
// is, then the first in byte order of the host names equal to it but for case.
bool LookUp(const Listing& listing, std::string_view component, HostEntry& found) {
    std::string upper = UpperCaseDos(component);
    if (IsValidDosName(upper)) {
        ListedEntry key;
        SetShortName(key, upper);
        auto range = std::equal_range(listing.entries.begin(), listing.entries.end(), key, ShortNameBefore);
        if (range.first == range.second) return false;
        // Entries that share the short name differ in case only; one with an
        // alias stands alone, and is the entry whose short name it is.
        std::vector<std::string> names;
        for (auto it = range.first; it != range.second; ++it) names.push_back(HostNameOf(listing, *it));
        std::size_t chosen = ChooseSpelling(std::vector<std::string_view>(names.begin(), names.end()), component);
        found = Found(listing, *(range.first + static_cast<std::ptrdiff_t>(chosen == kNoEntry ? 0 : chosen)));
        return true;
    }
    // A long name: only the entries with aliases can hold it.
    std::vector<std::string_view> longNames;
    longNames.reserve(listing.longNames.size());
    for (const LongName& name : listing.longNames) longNames.push_back(name.hostName);
    std::size_t index = ChooseSpelling(longNames, component);
    if (index == kNoEntry) return false;
    for (const ListedEntry& entry : listing.entries) {
        if ((entry.flags & kAliased) && ExtraOf(entry) == index) {
            found = Found(listing, entry);
            return true;
        }
    }
    return false;
}

std::uint8_t FlagsForMode(mode_t mode, std::string_view name) {
    std::uint8_t flags = S_ISREG(mode) ? kEntryRegular : S_ISDIR(mode) ? kEntryDirectory : S_ISLNK(mode) ? kEntryAskHost : 0;
    if (!name.empty() && name.front() == '.') flags |= kEntryHidden;
    return flags;
}

// The alias of one entry of a folder, without a listing of the folder:
// only the names whose aliases could meet its own are kept while the folder
// is read.
std::string AliasInFolder(const std::string& directory, std::string_view name) {
    ShortNameBook book;
    book.rivalsOf = AliasPartsOf(name);
    if (DIR* folder = ::opendir(directory.c_str())) {
        while (dirent* found = ::readdir(folder)) {
            std::string_view entry = found->d_name;
            if (entry != "." && entry != "..") EnterName(book, entry);
        }
        ::closedir(folder);
    }
    GiveAliases(book);
    for (const AliasedName& named : book.longNames) {
        if (named.hostName == name) return named.alias;
    }
    return AliasName(*book.rivalsOf, 1);
}

}  // namespace

// A valid 8.3 name without "~" names only the entries spelt as it is but
// for case (every alias holds "~"). Where there are fewer such spellings
// than the folder has entries, by a wide margin, they are looked up one by
// one rather than the folder read: a folder's size on disk grows with its
// entries, some 32 bytes each.
constexpr std::size_t kBytesAnEntry = 32;
constexpr std::size_t kEntriesALookUp = 4;

bool CaseVariantsAreFewer(const std::string& directory, const std::string& own) {
    if (own.empty() || own.find('~') != std::string::npos) return false;
    std::size_t letters = static_cast<std::size_t>(
        std::count_if(own.begin(), own.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    struct stat info;
    if (::stat(directory.c_str(), &info) != 0) return false;
    std::uint64_t entries = static_cast<std::uint64_t>(info.st_size) / kBytesAnEntry;
    return (std::uint64_t{1} << letters) * kEntriesALookUp <= entries;
}

// The first spelling of own in byte order that the folder holds: capitals
// before small letters, the leftmost letter first.
bool FindCaseVariant(const std::string& directory, const std::string& own, std::string_view tried, HostEntry& found) {
    std::vector<std::size_t> letters;
    for (std::size_t i = 0; i < own.size(); ++i) {
        if (own[i] >= 'A' && own[i] <= 'Z') letters.push_back(i);
    }
    std::string variant = own;
    for (std::uint32_t mask = 0; mask < (std::uint32_t{1} << letters.size()); ++mask) {
        for (std::size_t k = 0; k < letters.size(); ++k) {
            bool small = (mask >> (letters.size() - 1 - k)) & 1;
            variant[letters[k]] = small ? static_cast<char>(own[letters[k]] + ('a' - 'A')) : own[letters[k]];
        }
        if (variant == tried) continue;
        struct stat info;
        if (::lstat(JoinHostPath(directory, variant).c_str(), &info) == 0) {
            found = {variant, own, FlagsForMode(info.st_mode, variant)};
            return true;
        }
    }
    return false;
}

bool FindEntry(const std::string& directory, std::string_view component, HostEntry& found) {
    // A component with "/" never names an entry; without this it would
    // reach into another folder.
    if (component.find('/') != std::string_view::npos || component.empty()) return false;
    Listing* listing = ListingOf(directory, false);
    if (listing == nullptr) {
        // The spelling as given, found without reading the folder.
        std::string own = OwnShortName(component);
        struct stat info;
        if (::lstat(JoinHostPath(directory, component).c_str(), &info) == 0) {
            found = {std::string(component), own, FlagsForMode(info.st_mode, component)};
            // A long name's alias is only known from its folder.
            if (!own.empty()) return true;
        } else if (CaseVariantsAreFewer(directory, own)) {
            return FindCaseVariant(directory, own, component, found);
        }
        listing = ListingOf(directory, true);
        if (listing == nullptr) return false;
    }
    return LookUp(*listing, component, found);
}

bool ReadFolder(const std::string& directory) { return ListingOf(directory, true) != nullptr; }

void ForgetFolder(const std::string& directory) { paths.listings.erase(directory); }

bool NextEntry(const std::string& directory, std::size_t& position, HostEntry& found) {
    Listing* listing = ListingOf(directory, true);
    if (listing == nullptr || position >= listing->entries.size()) return false;
    found = Found(*listing, listing->entries[position++]);
    return true;
}

std::string ShortFormOfWorkingDirectory() {
    std::string& known = paths.workingDirectoryShort;
    if (!known.empty()) return known;
    const std::string& host = WorkingDirectory();
    std::string parent = "/";
    std::string form;
    std::size_t start = 1;
    while (start < host.size()) {
        std::size_t end = host.find('/', start);
        if (end == std::string::npos) end = host.size();
        std::string_view component = std::string_view(host).substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        std::string shortName = OwnShortName(component);
        // A long name's alias comes from its folder, read for it alone.
        if (shortName.empty()) shortName = AliasInFolder(parent, component);
        form += "\\" + shortName;
        parent = JoinHostPath(parent, component);
    }
    if (form.empty()) form.assign(1, '\\');
    return known = form;
}

void ResetPaths() { paths = PathState{}; }

const std::string& WorkingDirectory() {
    std::string& known = paths.workingDirectory;
    if (!known.empty()) return known;
    std::string buffer(4096, '\0');
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return known.assign(1, '/');
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return known = buffer;
}

std::string JoinHostPath(const std::string& directory, std::string_view entry) {
    if (!directory.empty() && directory.back() == '/') return directory + std::string(entry);
    return directory + "/" + std::string(entry);
}

std::uint8_t KindThroughLinks(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return 0;
    return S_ISREG(info.st_mode) ? kEntryRegular : S_ISDIR(info.st_mode) ? kEntryDirectory : 0;
}

bool HostFolderOf(std::string_view text, std::string& folder) {
    folder = text.empty() ? std::string(1, '.') : std::string(text);
    return KindThroughLinks(folder) == kEntryDirectory;
}

std::string TextOf(const std::string& path) { return path; }

std::string PathOf(std::string_view text) { return std::string(text); }

bool TakeDrive(std::string_view& name) {
    if (name.size() >= 2 && name[1] == ':') {
        if (name[0] != 'C' && name[0] != 'c') return false;
        name.remove_prefix(2);
    }
    return true;
}

bool StartWalk(std::string_view& folders, bool slashSeparates, std::string& folder) {
    bool driveExists = TakeDrive(folders);
    bool fromRoot = !folders.empty() && IsDosSeparator(folders.front(), slashSeparates);
    // Names from the working folder stay relative, so that the host walks no
    // more of the path than the name holds.
    folder.assign(1, fromRoot ? '/' : '.');
    if (fromRoot) folders.remove_prefix(1);
    return driveExists;
}

}  // namespace platform::host
