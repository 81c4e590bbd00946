// The DOS rules that every host implementation of the layer shares: names,
// wildcards, case, short names, the command tail. Nothing here touches the
// host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/name_pieces.h"

namespace platform {

// a to z folded to A to Z, as DOS compares names; every other byte stays.
char FoldCase(char c);
// Equal once a to z are folded.
bool SameForDos(std::string_view a, std::string_view b);
// Names in byte order: compared as unsigned bytes, whatever char is.
bool ComesBefore(std::string_view a, std::string_view b);
constexpr std::size_t kNoEntry = static_cast<std::size_t>(-1);

// Which of some host names a DOS component names: the exact spelling wins,
// otherwise the first in byte order of those equal but for case; kNoEntry
// when none is.
std::size_t ChooseSpelling(const std::vector<std::string_view>& names, std::string_view component);

bool HasWildcard(std::string_view text);
// CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case, with or
// without an extension: a name that DOS keeps for a device.
bool IsDeviceName(std::string_view component);
// "\" separates the components of a DOS name, and "/" too where the DOS
// file services take it.
bool IsDosSeparator(char c, bool slashSeparates);
// How long the folder part of a DOS name is: its drive and every component
// up to the last separator.
std::size_t FolderPartLength(std::string_view name, bool slashSeparates);
// The components of a folder part that ends in a separator, in order (its
// drive, if any, taken off first).
std::vector<std::string_view> FolderComponents(std::string_view folders, bool slashSeparates);
// Dots at the end of a component are dropped ("X." names X); "." and ".."
// stay what they are.
std::string DropTrailingDots(std::string_view component);
// A search pattern's folder part and its name pattern, with the name's end
// dots dropped; false when the name pattern holds a ":" (the search knows
// "\" and ":" only, and "/" is a character no DOS name holds).
bool SplitSearchPattern(std::string_view pattern, std::string_view& folders, std::string& namePattern);

// ---- Short names, as on a long-name drive ----
//
// Every entry of a folder has a short name there: its own name upper-cased
// when that is a valid DOS name, else the short name the volume keeps for
// it, else an alias made from its host name. Aliases are given once the
// whole folder is met, in the byte order of the host names that need one.

// The entry's own name upper-cased when that is a valid DOS name; empty when
// it has none.
std::string OwnShortName(std::string_view hostName);

// What an alias is made of: the host name upper-cased, the characters no DOS
// name may hold made "_", blanks and leading dots dropped; the extension is
// the first three characters after the last dot, the base the first of the
// rest before it, as many as an alias holds: its number takes two at least.
constexpr std::size_t kAliasBaseKept = 6;
struct AliasParts {
    std::string base;
    std::string extension;
};
AliasParts AliasPartsOf(std::string_view hostName);
// The base cut so that base, "~" and the number fit in 8 characters, then
// "~", the number and the extension.
std::string AliasName(const AliasParts& parts, unsigned number);

// A short name as 12 characters padded with NULs: compared as bytes, such
// names stand in the byte order of their texts.
using PaddedName = std::array<char, 12>;
std::string_view AsText(const PaddedName& name);

// A name that needs an alias: where its host name lies among the book's
// names, its alias as DOS lays a name out (8 and 3 characters padded with
// blanks; all blanks until GiveAliases has run, and after it for a name
// whose number no longer leaves a valid DOS name), and the caller's byte.
struct AliasedName {
    std::uint32_t at = 0;
    std::array<char, 11> alias{};
    std::uint8_t tag = 0;
};

// The names of one folder as a host lists them. Only what aliases depend on
// is kept: the names that need one, and the short names that hold a "~"
// (an alias always does, so no other name can be one).
struct ShortNameBook {
    std::vector<std::string> tildeNames;
    NamePieces names;  // the host names of longNames
    std::deque<AliasedName> longNames;
    // When set, only the names whose aliases could meet this one's are kept:
    // an alias keeps the first character of its base and its extension.
    std::optional<AliasParts> rivalsOf;
    bool full = false;  // a name was not kept: its names passed 4 GiB
};

std::string_view HostNameOf(const ShortNameBook& book, const AliasedName& named);
// The alias as a name ("LETTER~1.WP5"); all NULs when it has none.
PaddedName AliasOf(const AliasedName& named);

// Takes one entry into the book: gives back its short name when it has one
// of its own or from the volume, and empty when it needs an alias, which
// GiveAliases gives it.
std::string EnterName(ShortNameBook& book, std::string_view hostName, std::string_view volumeName = {},
                      std::uint8_t tag = 0);
// Puts the book's long names in the byte order of their host names and
// gives each, in that order, the smallest number whose alias is neither a
// short name of the folder nor an alias given before.
void GiveAliases(ShortNameBook& book);
// The short names of all the entries of one folder, in the order given;
// volumeNames, when not empty, holds the volume's short name of each entry
// (empty where it keeps none).
std::vector<std::string> ShortNames(const std::vector<std::string>& hostNames,
                                    const std::vector<std::string>& volumeNames = {});

// A host name in UTF-16, as a Windows volume holds it, in UTF-8 and back,
// exactly: a lone surrogate, which UTF-8 cannot hold, is given the three
// bytes UTF-8 would give it. A byte that begins no sequence comes back as
// the replacement character.
std::string NameFromUtf16(std::u16string_view text);
std::u16string NameToUtf16(std::string_view text);

// The words of a DOS command tail: the host's words joined by one blank and
// split again at every run of characters of code 0 to 32, each cut at 255.
std::vector<std::string> SplitCommandTail(const std::vector<std::string>& hostWords);

}  // namespace platform
