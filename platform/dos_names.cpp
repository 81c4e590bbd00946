// The DOS rules for names, wildcards and the command tail, apart from any
// host access so that every host layer shares them and they can be tried on
// their own.
#include <algorithm>
#include <array>
#include <unordered_map>

#include "platform/dos_rules.h"
#include "platform/platform.h"

namespace platform {
namespace {

// The dot is not in the set because it divides base from extension, so IsValidDosName must refuse
// a second dot itself. Both wildcards are in it, so no valid DOS name holds one.
constexpr std::string_view kForbiddenInDosName = "\"*+,/:;<=>?[\\]|";
constexpr std::size_t kLongestArgument = 255;

// Every byte's answer at once: a folder's names are looked at byte by byte,
// and a search of the forbidden characters for each cost more than the rest.
constexpr std::array<bool, 256> kForbidden = [] {
    std::array<bool, 256> forbidden{};
    // The cast matters where char is signed: a byte from 128 up would otherwise become a negative
    // index.
    for (char c : kForbiddenInDosName) forbidden[static_cast<unsigned char>(c)] = true;
    return forbidden;
}();

bool IsForbidden(char c) { return kForbidden[static_cast<unsigned char>(c)]; }

// Lengths count bytes, so a letter that UTF-8 holds in two bytes uses two of the places. Codes 0
// to 32 are refused here, while bytes from 128 up pass.
bool IsValidNamePart(std::string_view part, std::size_t longest) {
    if (part.empty() || part.size() > longest) return false;
    for (char c : part) {
        if (static_cast<unsigned char>(c) <= 32 || IsForbidden(c)) return false;
    }
    return true;
}

// A name or pattern laid out as DOS keeps it: 8 name characters and 3
// extension characters, padded with blanks; a "*" fills the rest of its
// field with "?".
using DosFields = std::array<char, 11>;

// Splits at the first dot and silently drops what exceeds a field: "LONGFILENAME.TEXT" becomes
// "LONGFILETEX", and "*.c" becomes eight "?" then "C" and two blanks.
DosFields LayOutFields(std::string_view text) {
    DosFields fields;
    fields.fill(' ');
    std::size_t dot = text.find('.');
    std::string_view parts[2] = {text.substr(0, dot),
                                 dot == std::string_view::npos ? std::string_view{}
                                                               : text.substr(dot + 1)};
    const std::size_t starts[2] = {0, 8};
    const std::size_t widths[2] = {8, 3};
    for (int p = 0; p < 2; ++p) {
        for (std::size_t i = 0; i < widths[p] && i < parts[p].size(); ++i) {
            if (parts[p][i] == '*') {
                // Whatever follows the "*" in its field is ignored, so "A*B" lays out exactly like
                // "A*".
                for (std::size_t j = i; j < widths[p]; ++j) fields[starts[p] + j] = '?';
                break;
            }
            fields[starts[p] + i] = FoldCase(parts[p][i]);
        }
    }
    return fields;
}

}  // namespace

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameForDos(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldCase(a[i]) != FoldCase(b[i])) return false;
    }
    return true;
}

bool ComesBefore(std::string_view a, std::string_view b) {
    // std::char_traits<char> orders as unsigned bytes.
    return a.compare(b) < 0;
}

std::size_t ChooseSpelling(const std::vector<std::string_view>& names, std::string_view component) {
    std::size_t best = kNoEntry;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // An exact spelling returns at once, even after a case-blind match was noted. Without one,
        // "readme" against "Readme" and "README" gives "README", since "E" (69) sorts before "e"
        // (101).
        if (names[i] == component) return i;
        if (SameForDos(names[i], component) && (best == kNoEntry || ComesBefore(names[i], names[best]))) best = i;
    }
    return best;
}

bool HasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool IsDeviceName(std::string_view component) {
    // Only the text before the first dot counts, so "nul.txt" is a device name as well.
    std::string base = UpperCaseDos(component.substr(0, component.find('.')));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    // The size test comes first so that base[3] exists. "COM0" and "COM10" are ordinary names.
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '1' && base[3] <= '9';
}

bool IsDosSeparator(char c, bool slashSeparates) { return c == '\\' || (slashSeparates && c == '/'); }

// The separator itself is counted: "C:\A\B.TXT" gives 5 and "C:X" gives 2. A name with neither
// drive nor separator gives 0, so the rest after this length is the last component.
std::size_t FolderPartLength(std::string_view name, bool slashSeparates) {
    std::size_t length = (name.size() >= 2 && name[1] == ':') ? 2 : 0;
    for (std::size_t i = length; i < name.size(); ++i) {
        if (IsDosSeparator(name[i], slashSeparates)) length = i + 1;
    }
    return length;
}

// The views point into the caller's text, which must outlive them. A leading separator yields an
// empty first component: "C:\A\B\" gives "", "A", "B". Text after the last separator is not
// returned.
std::vector<std::string_view> FolderComponents(std::string_view folders, bool slashSeparates) {
    if (folders.size() >= 2 && folders[1] == ':') folders.remove_prefix(2);
    std::vector<std::string_view> components;
    std::size_t start = 0;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        if (!IsDosSeparator(folders[i], slashSeparates)) continue;
        components.push_back(folders.substr(start, i - start));
        start = i + 1;
    }
    return components;
}

// Both results are filled in even when false is returned, and folders is a view into pattern. The
// ":" of a drive lies in the folder part, so only a later one, as in "AB:C", makes the result
// false.
bool SplitSearchPattern(std::string_view pattern, std::string_view& folders, std::string& namePattern) {
    std::size_t folderLength = FolderPartLength(pattern, false);
    folders = pattern.substr(0, folderLength);
    namePattern = DropTrailingDots(pattern.substr(folderLength));
    return namePattern.find(':') == std::string::npos;
}

std::string DropTrailingDots(std::string_view component) {
    // These two must be caught before the loop, which would strip them to nothing, as it does
    // "...".
    if (component == "." || component == "..") return std::string(component);
    while (!component.empty() && component.back() == '.') component.remove_suffix(1);
    return std::string(component);
}

// Joining before splitting means that host word boundaries do not survive: a single host word "A
// B" arrives as two words.
std::vector<std::string> SplitCommandTail(const std::vector<std::string>& hostWords) {
    std::string tail;
    for (const std::string& word : hostWords) {
        if (!tail.empty()) tail += ' ';
        tail += word;
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < tail.size()) {
        while (i < tail.size() && static_cast<unsigned char>(tail[i]) <= 32) ++i;
        std::size_t start = i;
        while (i < tail.size() && static_cast<unsigned char>(tail[i]) > 32) ++i;
        // By now i stands past the whole word, so what exceeds the limit is lost and does not
        // begin another word. The test on start keeps trailing blanks from adding an empty word.
        if (i > start) words.push_back(tail.substr(start, std::min(i - start, kLongestArgument)));
    }
    return words;
}

std::string OwnShortName(std::string_view hostName) {
    // Case makes no name valid or invalid: the long names of a folder are
    // turned away before they are copied.
    if (!IsValidDosName(hostName)) return {};
    return UpperCaseDos(hostName);
}

// "My Letter.final.doc" gives base "MYLETT" and extension "DOC": the blank is skipped, the last
// dot divides, and the base is full before "final" is reached.
AliasParts AliasPartsOf(std::string_view hostName) {
    auto kept = [](char c) {
        auto code = static_cast<unsigned char>(c);
        // Works byte by byte, so a letter that takes two bytes in UTF-8 becomes two "_".
        return code >= 128 || code < 32 || IsForbidden(c) ? '_' : FoldCase(c);
    };
    AliasParts parts;
    // Blanks go everywhere, dots before the first character kept; the last
    // dot after it parts the base from the extension.
    std::size_t first = hostName.find_first_not_of(" .");
    std::size_t dot = hostName.rfind('.');
    // A dot before the first kept character does not divide: ".profile" has first 1 and dot 0, so
    // it gets base "PROFIL" and no extension. With only blanks and dots, first is npos and the
    // base loop below never starts.
    if (first == std::string_view::npos || dot < first) dot = std::string_view::npos;
    std::size_t baseEnd = dot == std::string_view::npos ? hostName.size() : dot;
    for (std::size_t i = first; i < baseEnd && parts.base.size() < kAliasBaseKept; ++i) {
        if (hostName[i] != ' ' && hostName[i] != '.') parts.base += kept(hostName[i]);
    }
    if (dot != std::string_view::npos) {
        for (std::size_t i = dot + 1; i < hostName.size() && parts.extension.size() < 3; ++i) {
            if (hostName[i] != ' ') parts.extension += kept(hostName[i]);
        }
    }
    // A name of blanks and dots alone would leave the base empty, but EnterName and IsRival take
    // its front character, so it must hold at least one.
    if (parts.base.empty()) parts.base.assign(1, '_');
    return parts;
}

// A longer number eats into the base: "LETTER" with 1 gives "LETTER~1", with 12 "LETTE~12".
std::string AliasName(const AliasParts& parts, unsigned number) {
    std::string tail(1, '~');
    tail += std::to_string(number);
    // The test keeps the unsigned subtraction from wrapping. From eight digits on the tail alone
    // exceeds 8 characters, which LayOutAlias then refuses.
    std::size_t room = tail.size() < 8 ? 8 - tail.size() : 0;
    std::string alias = parts.base.substr(0, room) + tail;
    if (!parts.extension.empty()) {
        alias += '.';
        alias += parts.extension;
    }
    return alias;
}

namespace {

// Without a name to rival, every name counts. Otherwise of must have a non-empty base, and
// extension must already be upper-cased, as the comparison is exact.
bool IsRival(const std::optional<AliasParts>& of, char first, std::string_view extension) {
    return !of || (first == of->base.front() && extension == of->extension);
}

std::string_view ExtensionOf(std::string_view shortName) {
    std::size_t dot = shortName.find('.');
    return dot == std::string_view::npos ? std::string_view{} : shortName.substr(dot + 1);
}

}  // namespace

// The view points into name, which must outlive it. A full 8.3 name fills all 12 characters and
// has no NUL; find then gives npos and the whole array is taken.
std::string_view AsText(const PaddedName& name) {
    std::string_view text(name.data(), name.size());
    return text.substr(0, text.find('\0'));
}

std::string_view HostNameOf(const ShortNameBook& book, const AliasedName& named) { return NameAt(book.names, named.at); }

// Each field ends at its first blank, and 8 characters, a dot and 3 more fill the 12 exactly. An
// alias still all blanks adds nothing and leaves only NULs.
PaddedName AliasOf(const AliasedName& named) {
    PaddedName name{};
    std::size_t length = 0;
    for (std::size_t i = 0; i < 8 && named.alias[i] != ' '; ++i) name[length++] = named.alias[i];
    if (named.alias[8] != ' ') {
        name[length++] = '.';
        for (std::size_t i = 8; i < 11 && named.alias[i] != ' '; ++i) name[length++] = named.alias[i];
    }
    return name;
}

std::string EnterName(ShortNameBook& book, std::string_view hostName, std::string_view volumeName, std::uint8_t tag) {
    std::string name = OwnShortName(hostName);
    if (name.empty() && !volumeName.empty()) name = OwnShortName(volumeName);
    if (!name.empty()) {
        // This runs for the volume's short name too: GiveAliases must avoid either kind if it
        // looks like an alias.
        if (name.find('~') != std::string::npos && IsRival(book.rivalsOf, name.front(), ExtensionOf(name))) {
            book.tildeNames.push_back(name);
        }
        return name;
    }
    if (book.rivalsOf) {
        AliasParts parts = AliasPartsOf(hostName);
        // The empty result here looks the same as for a kept name, but the book holds no entry for
        // it, so GiveAliases will not give it an alias.
        if (!IsRival(book.rivalsOf, parts.base.front(), parts.extension)) return name;
    }
    AliasedName named;
    named.at = KeepName(book.names, hostName);
    named.alias.fill(' ');
    named.tag = tag;
    if (named.at == kNoRoom) {
        // The entry is left out of longNames, so from here on that list no longer matches the
        // names that were told they need an alias.
        book.full = true;
    } else {
        book.longNames.push_back(named);
    }
    return name;
}

namespace {

// An alias laid out in its 8 and 3 characters; false when its base is too
// long for them (a number of eight digits leaves no room for a name).
bool LayOutAlias(std::string_view alias, std::array<char, 11>& fields) {
    std::size_t dot = alias.find('.');
    std::string_view base = alias.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view{} : alias.substr(dot + 1);
    // This test also guards the copy below, which would otherwise run into the extension's places.
    // The extension needs none, since AliasPartsOf keeps at most three characters.
    if (base.size() > 8) return false;
    fields.fill(' ');
    std::copy(base.begin(), base.end(), fields.begin());
    std::copy(extension.begin(), extension.end(), fields.begin() + 8);
    return true;
}

std::size_t HashOf(const std::array<char, 11>& fields) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : fields) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    // Folding the upper half into the lower lets all 64 bits count where size_t has only 32. The
    // hash decides only where a search starts, never which alias is given.
    return static_cast<std::size_t>(hash ^ (hash >> 32));
}

}  // namespace

// Sorting first makes the numbers follow the names and not the order in which the host listed
// them. The sorted tildeNames also serve the binary search below.
void GiveAliases(ShortNameBook& book) {
    std::sort(book.tildeNames.begin(), book.tildeNames.end());
    std::sort(book.longNames.begin(), book.longNames.end(), [&](const AliasedName& a, const AliasedName& b) {
        return ComesBefore(HostNameOf(book, a), HostNameOf(book, b));
    });
    // The aliases given, as a table of the names that hold them (1 + their
    // index; 0 is a free slot), at most four fifths full: five bytes a name
    // where a set of strings would cost some sixty.
    std::vector<std::uint32_t> given(book.longNames.size() + book.longNames.size() / 4 + 1, 0);
    // Gives the slot that holds this alias, or else the free one where it belongs. It compares
    // through longNames, so a name's alias must be set before the next search; slots are never
    // freed, so no search stops short.
    auto slotOf = [&](const std::array<char, 11>& fields) {
        std::size_t slot = HashOf(fields) % given.size();
        while (given[slot] != 0 && book.longNames[given[slot] - 1].alias != fields) slot = (slot + 1) % given.size();
        return slot;
    };
    // The number to try next for the names whose aliases share their first
    // six characters and their extension, so that many aliases of one stem
    // cost no search from 1 each. Every number below it is taken for all of
    // them: an alias keeps at most six characters of its base.
    std::unordered_map<std::string, unsigned> nextNumber;
    for (std::size_t i = 0; i < book.longNames.size(); ++i) {
        AliasedName& named = book.longNames[i];
        AliasParts parts = AliasPartsOf(HostNameOf(book, named));
        std::string stem = parts.base.substr(0, 6);
        stem += '.';
        stem += parts.extension;
        // A new stem starts at 0, which the next step turns into 1. The reference stays good
        // through the loop, as nothing else is inserted meanwhile.
        unsigned& number = nextNumber[stem];
        if (number == 0) number = 1;
        std::array<char, 11> fields;
        // If the folder has its own "LETTER~1.TXT", then "Letter one.txt" skips 1 and gets
        // "LETTER~2.TXT", and "Letter two.txt" starts at 3.
        for (;; ++number) {
            std::string alias = AliasName(parts, number);
            // No larger number could fit either, so the name keeps its blank alias.
            if (!LayOutAlias(alias, fields)) break;
            if (std::binary_search(book.tildeNames.begin(), book.tildeNames.end(), alias)) continue;
            std::size_t slot = slotOf(fields);
            // Names of another stem can hold the alias: "LETTER" and "LETTEX" both shorten to
            // "LETTE~10" at 10.
            if (given[slot] != 0) continue;
            given[slot] = static_cast<std::uint32_t>(i + 1);
            named.alias = fields;
            break;
        }
        // Steps past the number just given, so that the next name of this stem starts at an
        // untried one.
        ++number;
    }
}

std::vector<std::string> ShortNames(const std::vector<std::string>& hostNames, const std::vector<std::string>& volumeNames) {
    std::vector<std::string> names(hostNames.size());
    std::vector<std::size_t> needAliases;
    ShortNameBook book;
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        std::string_view volume = i < volumeNames.size() ? std::string_view(volumeNames[i]) : std::string_view{};
        names[i] = EnterName(book, hostNames[i], volume);
        // No rival is set in this book, so an empty name can only mean that an alias is needed.
        if (names[i].empty()) needAliases.push_back(i);
    }
    GiveAliases(book);
    // With a name left out, the pairing by position below would hand aliases to the wrong entries,
    // so those in need stay empty.
    if (book.full) return names;
    // The book's names stand in the byte order of the host names now.
    std::stable_sort(needAliases.begin(), needAliases.end(),
                     [&](std::size_t a, std::size_t b) { return ComesBefore(hostNames[a], hostNames[b]); });
    // Both lists hold the same names in the same byte order, so the k-th of one belongs to the
    // k-th of the other.
    for (std::size_t k = 0; k < book.longNames.size(); ++k) {
        names[needAliases[k]] = std::string(AsText(AliasOf(book.longNames[k])));
    }
    return names;
}

// "A." and ".TXT" fail because neither part may be empty. In "A.B.C" the extension "B.C" would
// pass as a part of three characters, so its dot is looked for separately.
bool IsValidDosName(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return IsValidNamePart(name, 8);
    std::string_view extension = name.substr(dot + 1);
    return IsValidNamePart(name.substr(0, dot), 8) && IsValidNamePart(extension, 3) &&
           extension.find('.') == std::string_view::npos;
}

// "?" also matches the blank padding, so "A?" matches "A" and "*.*" matches "README". A bare "*"
// leaves the extension blank and matches only names without one.
bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
    DosFields n = LayOutFields(name);
    DosFields p = LayOutFields(pattern);
    for (std::size_t i = 0; i < n.size(); ++i) {
        if (p[i] != '?' && p[i] != n[i]) return false;
    }
    return true;
}

std::string UpperCaseDos(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = FoldCase(c);
    return result;
}

// ---- Names in UTF-16 ----

std::string NameFromUtf16(std::u16string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t code = static_cast<std::uint16_t>(text[i]);
        // A high surrogate at the end or without a low one after it keeps its own value and falls
        // to the three-byte case: D800 becomes ED A0 80.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
            std::uint32_t low = static_cast<std::uint16_t>(text[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each surrogate carries ten bits: D83D and DE00 give 10000 + F400 + 200 = 1F600
                // in hex. The low one is then skipped.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

std::u16string NameToUtf16(std::string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the length; 0 marks a byte that cannot begin a sequence,
        // such as a continuation byte.
        std::size_t length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
        std::uint32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
        // Checked before the loop, so that a sequence cut off by the end of the text is not read
        // past it.
        bool whole = length > 0 && i + length <= text.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            code = (code << 6) | (next & 0x3F);
        }
        if (!whole) {
            out += u'\xFFFD';
            // Only one byte is passed over, so good text after a broken sequence survives: E2 82
            // 41 gives two replacement characters and then "A".
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            // Surrogate values are let through on purpose: ED A0 80 comes back as D800, which
            // makes the round trip with NameFromUtf16 exact.
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

}  // namespace platform
