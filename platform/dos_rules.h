// The DOS rules that every host implementation of the layer shares: names,
// wildcards, case, the command tail. Nothing here touches the host.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace platform {

// a to z folded to A to Z, as DOS compares names; every other byte stays.
char FoldCase(char c);
// Equal once a to z are folded.
bool SameForDos(std::string_view a, std::string_view b);
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// Which of some host names a DOS component names: the exact spelling wins,
// otherwise the first in byte order of those equal but for case; kNoEntry
// when none is.
std::size_t ChooseEntry(const std::vector<std::string_view>& names, std::string_view component);

bool HasWildcard(std::string_view text);
// "\" separates the components of a DOS name, and "/" too where the DOS
// file services take it.
bool IsDosSeparator(char c, bool slashSeparates);
// How long the folder part of a DOS name is: its drive and every component
// up to the last separator.
std::size_t FolderPartLength(std::string_view name, bool slashSeparates);
// Dots at the end of a component are dropped ("X." names X); "." and ".."
// stay what they are.
std::string DropTrailingDots(std::string_view component);

// ---- Short names, as on a long-name drive ----

// The entry's own name upper-cased when that is a valid DOS name; empty when
// the entry needs an alias.
std::string OwnShortName(std::string_view hostName);

// What an alias is made of: the host name upper-cased, the characters no DOS
// name may hold made "_", blanks and leading dots dropped; the extension is
// the first three characters after the last dot, the base the rest before it.
struct AliasParts {
    std::string base;
    std::string extension;
};
AliasParts AliasPartsOf(std::string_view hostName);
// The base cut so that base, "~" and the number fit in 8 characters, then
// "~", the number and the extension.
std::string AliasName(const AliasParts& parts, unsigned number);

// Gives the names in longNames (those without a name of their own, in byte
// order) their aliases: each takes the smallest number whose alias is
// neither some entry's own name (isOwnName) nor an alias given before.
template <typename IsOwnName>
std::vector<std::string> AssignAliases(const std::vector<std::string_view>& longNames, IsOwnName isOwnName) {
    std::vector<std::string> aliases;
    aliases.reserve(longNames.size());
    std::unordered_set<std::string> given;
    // The number to try next for the names whose aliases share their first
    // six characters and their extension, so that many aliases of one stem
    // cost no search from 1 each. Every number below it is taken for all of
    // them: an alias keeps at most six characters of its base.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (std::string_view name : longNames) {
        AliasParts parts = AliasPartsOf(name);
        unsigned& number = nextNumber[parts.base.substr(0, 6) + "." + parts.extension];
        if (number == 0) number = 1;
        std::string alias = AliasName(parts, number);
        while (given.count(alias) != 0 || isOwnName(std::string_view(alias))) alias = AliasName(parts, ++number);
        ++number;
        given.insert(alias);
        aliases.push_back(std::move(alias));
    }
    return aliases;
}

// The short names of all the entries of one folder, in the order given.
std::vector<std::string> ShortNames(const std::vector<std::string>& hostNames);

// The words of a DOS command tail: the host's words joined by one blank and
// split again at every run of characters of code 0 to 32, each cut at 255.
std::vector<std::string> SplitCommandTail(const std::vector<std::string>& hostWords);

}  // namespace platform
