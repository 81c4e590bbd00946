#include "wpcheck/walk.h"

#include <optional>

namespace wpcheck {
namespace {

using platform::tree::PathKind;

std::string AttributesOf(bool hidden, bool system) {
    if (hidden && system) return "hidden,system";
    return hidden ? "hidden" : system ? "system" : "";
}

void EnterFolder(Walk& walk, const std::string& folder, std::uint64_t device, std::optional<Job>& found) {
    Walk::Level level;
    level.folder = folder;
    level.device = device;
    std::string error;
    if (!platform::tree::ListFolder(folder, level.entries, error)) {
        found = Job{folder, error, {}};
        return;
    }
    walk.stack.push_back(std::move(level));
}

}  // namespace

bool NextJob(Walk& walk, Job& job) {
    std::optional<Job> found;
    while (!found) {
        if (!walk.stack.empty()) {
            Walk::Level& level = walk.stack.back();
            if (level.next == platform::tree::EntryCount(level.entries)) {
                walk.stack.pop_back();
                continue;
            }
            // Copied out: entering a folder moves the levels.
            platform::tree::TreeEntry entry = platform::tree::EntryAt(level.entries, level.next++);
            std::string path = platform::tree::JoinPath(level.folder, entry.name);
            switch (entry.kind) {
                case PathKind::File: found = Job{path, {}, {}}; break;
                case PathKind::Folder:
                    // Links to folders are not followed, so no walk can loop.
                    if (entry.link) {
                        found = Job{path, {}, "a symbolic link to a folder (not followed)"};
                    } else if (!walk.crossFileSystems && entry.device != level.device) {
                        found = Job{path, {}, "a folder of another file system (--cross-file-systems walks it)"};
                    } else {
                        EnterFolder(walk, path, entry.device, found);
                    }
                    break;
                case PathKind::Dangling: found = Job{path, "a symbolic link that leads nowhere", {}}; break;
                case PathKind::Missing: found = Job{path, "gone while its folder was read", {}}; break;
                case PathKind::Other: found = Job{path, "not a regular file", {}}; break;
            }
            if (found) found->attributes = AttributesOf(entry.hidden, entry.system);
            continue;
        }
        if (walk.nextPath == walk.paths.size()) return false;
        const std::string& path = walk.paths[walk.nextPath++];
        platform::tree::PathInfo info = platform::tree::LookAt(path);
        if (info.kind == PathKind::Folder) {
            if (!walk.recursive) {
                found = Job{path, "is a folder (-r walks folders)", {}};
            } else {
                EnterFolder(walk, path, info.device, found);
            }
        } else if (info.kind == PathKind::Missing) {
            found = Job{path, info.error, {}};
        } else {
            found = Job{path, {}, {}};
        }
        if (found) found->attributes = AttributesOf(info.hidden, info.system);
    }
    job = std::move(*found);
    return true;
}

}  // namespace wpcheck
