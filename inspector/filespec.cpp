// From the one argument to the files to report: the filespec is split
// into a search pattern and a directory part, and every match is reported.
#include "inspector/tambril.h"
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

void ReportMatchingFiles() {
    ShortText argument = MakeText(platform::Argument(1));
    Tambril.workingFilespec = TruncatePath83(argument);
    ShortText pattern;
    ShortText directoryPart;
    if (!ExpandFileSpecification(Tambril.workingFilespec, pattern, directoryPart)) {
        FatalError(JoinedText("Error in input file specification ", TextView(argument)));
    }
    platform::SearchRecord search;
    int result = platform::FindFirstFile(TextView(pattern), search);
    if (result != 0) {
        FatalError(JoinedText("Can't find or open any files matching filespec ", TextView(argument)));
    }
    if (directoryPart.length > 0) directoryPart = AddTrailingBackslash(directoryPart);
    while (result == 0) {
        ReportFile(JoinedText(TextView(directoryPart), search.name));
        result = platform::FindNextFile(search);
    }
}
