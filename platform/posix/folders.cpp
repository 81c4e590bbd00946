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

// A folder as the programs see it, read once a run: the entries with names
// of their own, sorted by their short names (names equal to DOS by their
// host bytes), each holding its host name as a case mask over its short
// name, so that a folder of a million files stays small; and apart, the
// entries with aliases, sorted by them, their host names kept one after
// another. No alias is an entry's own name, so the two never share a short
// name, and the folder's order is the two merged.
constexpr std::size_t kShortNameRoom = 12;

struct ListedEntry {
    PaddedName shortName{};
    std::uint8_t flags = 0;
    std::array<std::uint8_t, 3> lower{};  // bit i set when host character i is a lower-case letter
};

struct Listing {
    std::deque<ListedEntry> entries;
    NamePieces names;
    std::deque<AliasedName> aliased;  // the tag is the entry's flags
    // Where the last step of NextEntry left off, and how many entries of
    // their own it had passed: walking the folder in order costs no search.
    std::size_t nextPosition = 0;
    std::size_t nextOwn = 0;
};

// The last few look-ups by case variants, for a name looked up again before
// its folder changes (a name is walked to more than once a run).
constexpr std::size_t kVariantLookUpsKept = 8;
struct VariantLookUp {
    std::string directory;
    std::string component;
    bool found = false;
    HostEntry entry;
};

struct PathState {
    std::deque<VariantLookUp> variantLookUps;  // the latest first
    std::string workingDirectory;
    std::string workingDirectoryShort;  // "\HOME\ANN\WP" once asked for
    std::map<std::string, Listing> listings;
};

PathState paths;

// In the byte order of their short names: memcmp compares unsigned bytes,
// and the NULs that pad a shorter name sort it first.
bool NameBefore(const PaddedName& a, const PaddedName& b) { return std::memcmp(a.data(), b.data(), kShortNameRoom) < 0; }

bool ShortNameBefore(const ListedEntry& a, const ListedEntry& b) { return NameBefore(a.shortName, b.shortName); }

std::string HostNameOf(const ListedEntry& entry) {
    std::string name(AsText(entry.shortName));
    std::uint32_t lower = entry.lower[0] | (std::uint32_t{entry.lower[1]} << 8) | (std::uint32_t{entry.lower[2]} << 16);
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

PaddedName Padded(std::string_view name) {
    PaddedName padded{};
    std::copy_n(name.begin(), std::min(name.size(), kShortNameRoom), padded.begin());
    return padded;
}

// Reads a folder and gives every entry its short name; false when it cannot
// be read, or its long names pass what the listing can hold.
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
        entry.shortName = Padded(own);
        entry.flags = flags;
        for (std::size_t i = 0; i < name.size(); ++i) {
            if (name[i] >= 'a' && name[i] <= 'z') entry.lower[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
        }
        listing.entries.push_back(entry);
    }
    ::closedir(folder);
    if (book.full) return false;

    GiveAliases(book);
    listing.names = std::move(book.names);
    listing.aliased = std::move(book.longNames);
    // A name whose number would leave no valid DOS name has no alias, and no
    // DOS name can reach it.
    std::erase_if(listing.aliased, [](const AliasedName& named) { return named.alias[0] == ' '; });
    std::sort(listing.aliased.begin(), listing.aliased.end(),
              [](const AliasedName& a, const AliasedName& b) { return NameBefore(AliasOf(a), AliasOf(b)); });
    // Names that share a short name (they differ only in case) stand in the
    // byte order of their host names.
    std::sort(listing.entries.begin(), listing.entries.end(), [&](const ListedEntry& a, const ListedEntry& b) {
        if (a.shortName != b.shortName) return ShortNameBefore(a, b);
        return ComesBefore(HostNameOf(a), HostNameOf(b));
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

HostEntry Found(const ListedEntry& entry) { return {HostNameOf(entry), std::string(AsText(entry.shortName)), entry.flags}; }

HostEntry Found(const Listing& listing, const AliasedName& named) {
    return {std::string(NameAt(listing.names, named.at)), std::string(AsText(AliasOf(named))), named.tag};
}

// The entry a component names in a folder's listing, in the order of
// preference: its exact host spelling, then the entry whose short name it
// is, then the first in byte order of the host names equal to it but for case.
bool LookUp(const Listing& listing, std::string_view component, HostEntry& found) {
    std::string upper = UpperCaseDos(component);
    if (IsValidDosName(upper)) {
        ListedEntry key;
        key.shortName = Padded(upper);
        auto range = std::equal_range(listing.entries.begin(), listing.entries.end(), key, ShortNameBefore);
        if (range.first != range.second) {
            // Entries that share the short name differ in case only.
            std::vector<std::string> names;
            for (auto it = range.first; it != range.second; ++it) names.push_back(HostNameOf(*it));
            std::size_t chosen = ChooseSpelling(std::vector<std::string_view>(names.begin(), names.end()), component);
            found = Found(*(range.first + static_cast<std::ptrdiff_t>(chosen == kNoEntry ? 0 : chosen)));
            return true;
        }
        auto alias = std::lower_bound(listing.aliased.begin(), listing.aliased.end(), key.shortName,
                                      [](const AliasedName& named, const PaddedName& name) { return NameBefore(AliasOf(named), name); });
        if (alias == listing.aliased.end() || AliasOf(*alias) != key.shortName) return false;
        found = Found(listing, *alias);
        return true;
    }
    // A long name: only the entries with aliases can hold it.
    const AliasedName* best = nullptr;
    std::string_view bestName;
    for (const AliasedName& named : listing.aliased) {
        std::string_view name = NameAt(listing.names, named.at);
        if (name == component) {
            best = &named;
            break;
        }
        if (SameForDos(name, component) && (best == nullptr || ComesBefore(name, bestName))) {
            best = &named;
            bestName = name;
        }
    }
    if (best == nullptr) return false;
    found = Found(listing, *best);
    return true;
}

// The entry at a position of the folder's order: how many of each of the
// two come before it, found by a search for the split unless the last step
// left off there.
HostEntry EntryAt(Listing& listing, std::size_t position) {
    std::size_t ownCount = listing.entries.size();
    std::size_t aliasedCount = listing.aliased.size();
    std::size_t own = listing.nextOwn;
    if (position != listing.nextPosition) {
        std::size_t low = position > aliasedCount ? position - aliasedCount : 0;
        std::size_t high = std::min(position, ownCount);
        while (low < high) {
            std::size_t middle = low + (high - low) / 2;
            if (NameBefore(listing.entries[middle].shortName, AliasOf(listing.aliased[position - middle - 1]))) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        own = low;
    }
    std::size_t aliased = position - own;
    bool takeOwn = own < ownCount && (aliased == aliasedCount ||
                                      NameBefore(listing.entries[own].shortName, AliasOf(listing.aliased[aliased])));
    listing.nextPosition = position + 1;
    listing.nextOwn = own + (takeOwn ? 1 : 0);
    return takeOwn ? Found(listing.entries[own]) : Found(listing, listing.aliased[aliased]);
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
        if (HostNameOf(book, named) == name) return std::string(AsText(AliasOf(named)));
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
            std::deque<VariantLookUp>& kept = paths.variantLookUps;
            auto known = std::find_if(kept.begin(), kept.end(), [&](const VariantLookUp& lookUp) {
                return lookUp.directory == directory && lookUp.component == component;
            });
            if (known == kept.end()) {
                if (kept.size() == kVariantLookUpsKept) kept.pop_back();
                VariantLookUp& lookUp = kept.emplace_front();
                lookUp.directory = directory;
                lookUp.component = component;
                lookUp.found = FindCaseVariant(directory, own, component, lookUp.entry);
                known = kept.begin();
            }
            if (known->found) found = known->entry;
            return known->found;
        }
        listing = ListingOf(directory, true);
        if (listing == nullptr) return false;
    }
    return LookUp(*listing, component, found);
}

bool ReadFolder(const std::string& directory) { return ListingOf(directory, true) != nullptr; }

void ForgetFolder(const std::string& directory) {
    paths.listings.erase(directory);
    std::erase_if(paths.variantLookUps, [&](const VariantLookUp& lookUp) { return lookUp.directory == directory; });
}

bool NextEntry(const std::string& directory, std::size_t& position, HostEntry& found) {
    Listing* listing = ListingOf(directory, true);
    if (listing == nullptr || position >= listing->entries.size() + listing->aliased.size()) return false;
    found = EntryAt(*listing, position++);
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

namespace platform {

// Drives: C: is the host root and the only one that exists.
std::string CurrentDirectory(int drive) {
    if (drive != 0 && drive != 3) {
        if (drive < 1 || drive > 26) return {};
        return std::string(1, static_cast<char>('@' + drive)) + ":\\";
    }
    return "C:" + host::ShortFormOfWorkingDirectory();
}

namespace host {

bool NamesExistingDrive(std::string_view dosName) { return TakeDrive(dosName); }

}  // namespace host
}  // namespace platform
