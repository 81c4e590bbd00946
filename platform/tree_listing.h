// A folder's entries as a walk of a whole tree reads them: sorted by name,
// and small enough for a folder of a million names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "platform/name_pieces.h"
#include "platform/tree_paths.h"

namespace platform::tree {

struct TreeEntry {
    std::string name;
    PathKind kind = PathKind::Other;  // what a link leads to
    bool link = false;                // a symbolic link, or on Windows any reparse point (junctions too)
    std::uint64_t device = 0;
    bool hidden = false;              // Windows' attributes; never set on POSIX hosts
    bool system = false;
};


// A folder's entries, as small as a walk of a folder of a million names
// wants them: the names one after another in pieces that never move, and
// twelve bytes an entry beside them.
struct FolderListing {
    struct Item {
        std::uint32_t at = 0;      // where the name lies among names
        std::uint8_t kind = 0;     // a PathKind
        std::uint8_t flags = 0;    // link, hidden, system
        std::uint32_t device = 0;  // 0 for the folder's own, else 1 + its index in devices
    };
    NamePieces names;
    std::deque<Item> items;
    std::vector<std::uint64_t> devices;  // of the entries on other file systems
    std::uint64_t device = 0;            // the folder's
};

std::size_t EntryCount(const FolderListing& listing);
TreeEntry EntryAt(const FolderListing& listing, std::size_t index);

// Every entry of a folder but "." and "..", sorted by name (bytes); false
// with error set when it cannot be read.
bool ListFolder(const std::string& path, FolderListing& listing, std::string& error);

// What each host gives for it: the folder's file system, then its entries
// one by one, in the host's order, each with its name apart (facts.name is
// left empty).
using TakeEntry = std::function<void(std::string_view name, const TreeEntry& facts)>;
bool ReadFolderEntries(const std::string& path, std::uint64_t& device, const TakeEntry& take, std::string& error);

}  // namespace platform::tree
