// A file wpcheck writes (a picture), put in place whole and never over the
// file it was drawn from; and copies it writes into a folder of their own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tree_files.h"
#include "platform/tree_paths.h"

namespace platform::tree {

// Whether a file may be put in place at a path: nothing is there, or a
// regular file that is not the one to keep (the same device and object);
// false with error set. Nothing is opened that could make the run wait.
bool MayReplace(const std::string& path, const PathInfo& keep, std::string& error);
// Puts a file holding text in place at a path, whole or not at all: it is
// written beside it first, then renamed over it, once MayReplace says it
// may be; false with error set.
bool WriteWhole(const std::string& path, std::string_view text, const PathInfo& keep, std::string& error);

// Makes a folder, whose parent is there already; true where it is made or
// was a folder already, else false with error set.
bool MakeFolder(const std::string& path, std::string& error);

// A new file inside a folder given, at a path of names below it.
struct NewFile {
    HostFile file;
    std::intptr_t folder = -1;  // POSIX: the descriptor of the folder that holds it
    std::string path;           // the whole path, for the record and for removing it again
};

// Makes the folders the names lead through (all but the last) inside root
// where they are missing, and a new, empty file named by the last. Nothing
// is followed out of root: a name that is a symbolic link (or, on Windows,
// a reparse point) is refused, as are names the host gives another meaning
// ("..", a device's name); nothing already there is written over. False
// with error set.
bool CreateNewFileUnder(const std::string& root, const std::vector<std::string>& names, NewFile& made, std::string& error);
// Closes the file; removes it again unless it is kept. False where it
// cannot be closed whole.
bool FinishNewFile(NewFile& made, bool keep);

}  // namespace platform::tree
