// The paths wpcheck checks: those given, in their order, and with -r every
// entry of the folders given, in the order of names. Every entry met has a
// job: a file to check, or why it is not checked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tree_files.h"
#include "platform/tree_listing.h"

namespace wpcheck {

struct Job {
    std::string path;
    std::string error;    // it could not be looked at or listed, or is no regular file
    std::string skipped;  // it is not checked by design: a link to a folder, a folder of another file system
    std::string attributes = {};  // Windows' attributes that the host's own search leaves out: "hidden", "system"
    std::uint64_t number = 0;     // in the walk's order, from 1
    bool folder = false;          // a folder the walk goes into, before its entries
    std::size_t depth = 0;        // the folders of the walk around it
    // A member's path given (outer.zip#LETTERS/X.WP): the host file that
    // holds it, and its path inside each container, outermost first.
    std::string host = {};
    std::vector<std::string> inside = {};
    bool standardInput = false;   // "-": the bytes of standard input
};

// A member's path is its container's, #, and its path inside; a # or % in
// a name is written %23 or %25 there, so that the path leads back to it.
std::string MemberPathPiece(std::string_view name);
// A path given that names no host file but a member of one: the host file
// and the path inside each container. False when it is none.
bool SplitMemberPath(const std::string& path, std::string& host, std::vector<std::string>& inside);

// Paths to check that come from a list, one a line (a line's CR taken off)
// or ended by NULs; read as the walk goes, never held whole.
struct PathList {
    std::string name;  // as given: a path, or "-" for standard input
    platform::tree::HostFile file;
    bool nulSeparated = false;
    std::string held;  // read and not yet taken
    std::size_t at = 0;
    bool ended = false;
    bool tooLong = false;  // inside a path longer than kLongestListedPath, being left out
};

struct Walk {
    struct Level {
        std::string folder;
        platform::tree::FolderListing entries;
        std::size_t next = 0;
        std::uint64_t device = 0;
    };
    std::vector<std::string> paths;
    PathList* list = nullptr;  // its paths come after those given, when set
    bool recursive = false;
    bool crossFileSystems = false;
    bool folders = false;  // a job for each folder gone into, as DROID lists folders
    std::size_t nextPath = 0;
    std::vector<Level> stack;
    std::uint64_t jobs = 0;  // given so far
};

// The job of a path given (not met in a walk): a file, a member, standard
// input, a folder to walk (its job where the walk gives folders theirs), or
// why it is none; false when it is a folder the walk goes into silently.
bool JobOfGivenPath(Walk& walk, const std::string& path, std::optional<Job>& found);

// What a take of the walk's next job gave.
enum class Took { Job, End, NotNow };

// The next job of the walk; End when it is over. A tree of a million files
// is never held whole: only the folders on the way down. Without mayWait,
// NotNow where the next path of a list has not come yet, rather than wait
// for it.
Took NextJob(Walk& walk, Job& job, bool mayWait = true);

}  // namespace wpcheck
