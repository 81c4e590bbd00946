#include "wpcheck/walk.h"

#include <algorithm>
#include <optional>

namespace wpcheck {
namespace {

using platform::tree::PathKind;

std::string AttributesOf(bool hidden, bool system) {
    if (hidden && system) return "hidden,system";
    return hidden ? "hidden" : system ? "system" : "";
}

// Goes into a folder: its job, where the walk gives folders theirs, comes
// before its entries'.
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
    if (walk.folders) {
        found = Job{folder, {}, {}};
        found->folder = true;
    }
}

// A path of a list longer than this is no path: it is skipped, with an
// error, so that a list without separators cannot fill the memory.
constexpr std::size_t kLongestListedPath = 1 << 20;
constexpr std::size_t kListPiece = 64 * 1024;

// The list's next path; false at its end, or, without mayRead, where it
// would have to wait for more of the list (notNow set). A list that cannot
// be read on ends with a job that says why.
bool NextListed(PathList& list, std::string& path, std::optional<Job>& found, bool mayRead, bool& notNow) {
    char separator = list.nulSeparated ? '\0' : '\n';
    bool& tooLong = list.tooLong;
    for (;;) {
        std::size_t end = list.held.find(separator, list.at);
        if (end != std::string::npos || (list.ended && list.at < list.held.size())) {
            if (end == std::string::npos) end = list.held.size();
            path.assign(list.held, list.at, end - list.at);
            list.at = end + 1;
            if (!list.nulSeparated && !path.empty() && path.back() == '\r') path.pop_back();
            if (tooLong) {
                tooLong = false;
                found = Job{list.name, "holds a path longer than 1 MiB, left out", {}};
                return true;
            }
            if (path.empty()) continue;  // an empty line names nothing
            // No path holds a NUL: the host would take the bytes before it
            // for the path, and check a file the line does not name.
            if (path.find('\0') != std::string::npos) found = Job{path, "holds a NUL byte, which no path can", {}};
            return true;
        }
        if (list.ended) {
            // A path too long that runs to the list's end is left out as well.
            if (!tooLong) return false;
            tooLong = false;
            found = Job{list.name, "holds a path longer than 1 MiB, left out", {}};
            return true;
        }
        if (!mayRead) {
            notNow = true;
            return false;
        }
        list.held.erase(0, list.at);
        list.at = 0;
        if (list.held.size() > kLongestListedPath) {
            tooLong = true;
            list.held.clear();
        }
        std::size_t kept = list.held.size();
        list.held.resize(kept + kListPiece);
        std::string error;
        std::size_t got = platform::tree::ReadList(list.file, reinterpret_cast<std::uint8_t*>(list.held.data() + kept),
                                                   kListPiece, error);
        list.held.resize(kept + got);
        if (got == 0) {
            list.ended = true;
            if (!error.empty()) {
                list.held.clear();
                found = Job{list.name, "could not be read on: " + error, {}};
                return true;
            }
        }
    }
}

}  // namespace

std::string MemberPathPiece(std::string_view name) {
    std::string piece;
    for (char c : name) {
        if (c == '%') piece += "%25";
        else if (c == '#') piece += "%23";
        else piece += c;
    }
    return piece;
}

namespace {

std::string FromPathPiece(std::string_view piece) {
    std::string name;
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece.substr(i, 3) == "%23") {
            name += '#';
            i += 2;
        } else if (piece.substr(i, 3) == "%25") {
            name += '%';
            i += 2;
        } else {
            name += piece[i];
        }
    }
    return name;
}

}  // namespace

bool SplitMemberPath(const std::string& path, std::string& host, std::vector<std::string>& inside) {
    std::size_t hash = path.find('#');
    if (hash == std::string::npos) return false;
    host = FromPathPiece(std::string_view(path).substr(0, hash));
    inside.clear();
    for (std::size_t at = hash + 1;;) {
        std::size_t next = std::min(path.find('#', at), path.size());
        inside.push_back(FromPathPiece(std::string_view(path).substr(at, next - at)));
        if (next == path.size()) break;
        at = next + 1;
    }
    if (std::find(inside.begin(), inside.end(), std::string()) != inside.end()) return false;
    return platform::tree::LookAt(host).kind == PathKind::File;
}

bool JobOfGivenPath(Walk& walk, const std::string& path, std::optional<Job>& found) {
    if (path == "-") {
        found = Job{path, {}, {}};
        found->standardInput = true;
        return true;
    }
    platform::tree::PathInfo info = platform::tree::LookAt(path);
    if (info.kind == PathKind::Folder) {
        if (!walk.recursive) {
            found = Job{path, "is a folder (-r walks folders)", {}};
        } else {
            EnterFolder(walk, path, info.device, found);
        }
    } else if (info.kind == PathKind::Missing) {
        found = Job{path, info.error, {}};
        std::string host;
        std::vector<std::string> inside;
        if (SplitMemberPath(path, host, inside)) {
            found = Job{path, {}, {}};
            found->host = host;
            found->inside = std::move(inside);
        }
    } else if (info.kind == PathKind::Other) {
        // Refused unopened: opening a tape rewinds it.
        found = Job{path, "not a regular file", {}};
    } else {
        found = Job{path, {}, {}};
    }
    if (found) found->attributes = AttributesOf(info.hidden, info.system);
    return found.has_value();
}

Took NextJob(Walk& walk, Job& job, bool mayWait) {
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
            std::size_t depth = walk.stack.size();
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
            if (found) {
                found->attributes = AttributesOf(entry.hidden, entry.system);
                found->depth = depth;
            }
            continue;
        }
        std::string path;
        bool notNow = false;
        if (walk.nextPath < walk.paths.size()) {
            path = walk.paths[walk.nextPath++];
        } else if (walk.list == nullptr || !NextListed(*walk.list, path, found, mayWait, notNow)) {
            return notNow ? Took::NotNow : Took::End;
        } else if (found) {
            continue;
        }
        JobOfGivenPath(walk, path, found);
    }
    job = std::move(*found);
    job.number = ++walk.jobs;
    return Took::Job;
}

}  // namespace wpcheck
