// From the one argument to the files it names: the filespec is split into a
// search pattern and a directory part, and the matches are handed out one by
// one to whoever reports them.
#include "tambril/tambril.h"
#include "shared/console.h"

namespace {

constexpr std::size_t kLongestLookedUpFilespec = 76;
constexpr std::string_view kAllFiles = "*.*";

struct Attributes {
    std::uint16_t attributes = 0;
    std::uint8_t resultCode = 0;
};

Attributes QueryFileAttributes(const ShortText& name) {
    Attributes found;
    found.resultCode = static_cast<std::uint8_t>(platform::QueryAttributes(TextView(name), found.attributes));
    return found;
}

// What is left of a name once characters are taken off its end until it
// ends a directory part: its drive and directory, or nothing.
ShortText DirectoryPartOf(ShortText name) {
    while (!EndsDirectoryPart(name)) --name.length;
    return name;
}

}  // namespace

bool EndsDirectoryPart(const ShortText& text) {
    if (text.length == 0) return true;
    char last = static_cast<char>(text.chars[text.length - 1]);
    return last == ':' || last == '\\';
}

bool ExpandFileSpecification(ShortText filespec, ShortText& pattern, ShortText& directoryPart) {
    ShortText s = UpperCaseCopy(TrimText(filespec));
    if (EndsDirectoryPart(s)) {
        directoryPart = s;
        pattern = JoinedText(TextView(s), kAllFiles);
        return true;
    }
    if (s.length > kLongestLookedUpFilespec) return false;

    Attributes found = QueryFileAttributes(s);
    if (found.resultCode == 0) {
        if (found.attributes & platform::kAttributeDirectory) {
            pattern = JoinedText(TextView(s), "\\", kAllFiles);
            directoryPart = JoinedText(TextView(s), "\\");
        } else {
            pattern = s;
            directoryPart = DirectoryPartOf(s);
        }
        return true;
    }
    if (found.resultCode == platform::kPathNotFound) {
        // Every wildcard filespec comes this way, and so does a name in
        // a directory that does not exist.
        ShortText d = DirectoryPartOf(s);
        if (d.length > 0 && d.chars[d.length - 1] == ':' && d.length != 2) return false;
        pattern = s;
        directoryPart = d;
        return true;
    }
    return false;
}

void FindMatchingFiles(ShortText argument, FileMatches& matches) {
    Tambril.WorkingFilespec = TruncatePath83(argument);
    ShortText pattern;
    if (!ExpandFileSpecification(Tambril.WorkingFilespec, pattern, matches.directoryPart)) {
        FatalError(JoinedText("Error in input file specification ", TextView(argument)));
    }
    if (platform::FindFirstFile(TextView(pattern), matches.search) != 0) {
        FatalError(JoinedText("Can't find or open any files matching filespec ", TextView(argument)));
    }
    if (matches.directoryPart.length > 0) matches.directoryPart = AddTrailingBackslash(matches.directoryPart);
    matches.handedOut = false;
}

bool NextMatchingFile(FileMatches& matches, ShortText& fullName) {
    // The first match came with the search's first step; every later one is
    // a step of its own, and the first that fails ends the matches.
    if (matches.handedOut && platform::FindNextFile(matches.search) != 0) return false;
    matches.handedOut = true;
    // The directory part and the name found, with no separator put between.
    fullName = JoinedText(TextView(matches.directoryPart), matches.search.name);
    return true;
}
