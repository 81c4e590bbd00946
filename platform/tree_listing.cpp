// The listing of a folder that wpcheck walks, the same on every host.
#include <algorithm>

#include "platform/tree_listing.h"
#include "platform/tree_paths.h"

namespace platform::tree {
namespace {

// Bits of Item::flags, set in AddToListing and read back in EntryAt: a hidden link is stored as 1
// | 2 = 3.
constexpr std::uint8_t kLink = 1;
constexpr std::uint8_t kHidden = 2;
constexpr std::uint8_t kSystem = 4;

std::string_view NameOf(const FolderListing& listing, const FolderListing::Item& item) { return NameAt(listing.names, item.at); }

// False when the listing cannot hold the name.
bool AddToListing(FolderListing& listing, std::string_view name, const TreeEntry& facts) {
    FolderListing::Item item;
    item.at = KeepName(listing.names, name);
    if (item.at == kNoRoom) return false;
    item.kind = static_cast<std::uint8_t>(facts.kind);
    item.flags = static_cast<std::uint8_t>((facts.link ? kLink : 0) | (facts.hidden ? kHidden : 0) | (facts.system ? kSystem : 0));
    // Only an entry on another file system costs a slot here, one per entry even when the device
    // repeats. The size is taken after the push, so the first such entry gets 1 and EntryAt reads
    // devices[0]; 0 stays free to mean the folder's own.
    if (facts.device != listing.device) {
        listing.devices.push_back(facts.device);
        item.device = static_cast<std::uint32_t>(listing.devices.size());
    }
    listing.items.push_back(item);
    return true;
}

}  // namespace

bool ListFolder(const std::string& path, FolderListing& listing, std::string& error) {
    listing = FolderListing{};
    bool kept = true;
    bool read = ReadFolderEntries(path, listing.device, [&](std::string_view name, const TreeEntry& facts) {
        // The callback cannot stop the reading, so once one name finds no room, kept stays false
        // and the later entries are skipped.
        kept = kept && AddToListing(listing, name, facts);
    }, error);
    // A failed read keeps the error it set itself.
    if (read && !kept) {
        error = "more than 4 GiB of names";
        read = false;
    }
    // Only the items move: their name positions and device numbers hold in any order.
    std::sort(listing.items.begin(), listing.items.end(),
              [&](const FolderListing::Item& a, const FolderListing::Item& b) { return NameOf(listing, a) < NameOf(listing, b); });
    return read;
}

std::size_t EntryCount(const FolderListing& listing) { return listing.items.size(); }

// The index must be below EntryCount; it is not checked here.
TreeEntry EntryAt(const FolderListing& listing, std::size_t index) {
    const FolderListing::Item& item = listing.items[index];
    TreeEntry entry;
    entry.name = std::string(NameOf(listing, item));
    entry.kind = static_cast<PathKind>(item.kind);
    entry.link = (item.flags & kLink) != 0;
    entry.hidden = (item.flags & kHidden) != 0;
    entry.system = (item.flags & kSystem) != 0;
    entry.device = item.device == 0 ? listing.device : listing.devices[item.device - 1];
    return entry;
}

}  // namespace platform::tree
