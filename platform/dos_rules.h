// The DOS rules that every host implementation of the layer shares: names,
// wildcards, case, the command tail. Nothing here touches the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// a to z folded to A to Z, as DOS compares names; every other byte stays.
char FoldCase(char c);
// Equal once a to z are folded.
bool SameForDos(std::string_view a, std::string_view b);
// Orders names as DOS sees them (folded), and names equal to DOS by their
// bytes, so that the variants of one name stand together, first in byte
// order first.
bool DosOrder(std::string_view a, std::string_view b);

constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// Which of a folder's host names a DOS component names: the exact spelling
// wins, otherwise the first in byte order of those equal but for case;
// kNoEntry when none is.
std::size_t ChooseEntry(const std::vector<std::string>& names, std::string_view component);
// The same look-up in names sorted by DosOrder.
std::size_t ChooseSortedEntry(const std::vector<std::string>& sortedNames, std::string_view component);

bool HasWildcard(std::string_view text);
// Dots at the end of a component are dropped ("X." names X); "." and ".."
// stay what they are.
std::string DropTrailingDots(std::string_view component);

// The words of a DOS command tail: the host's words joined by one blank and
// split again at every run of characters of code 0 to 32, each cut at 255.
std::vector<std::string> SplitCommandTail(const std::vector<std::string>& hostWords);

}  // namespace platform
