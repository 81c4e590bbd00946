// A file wpcheck writes (a picture), put in place whole and never over the
// file it was drawn from.
#pragma once

#include <string>
#include <string_view>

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

}  // namespace platform::tree
