// Small routines on ShortTexts: hexadecimal forms, trimming, upper-casing,
// and the 8.3 shortening of the components of a path.
#include <algorithm>
#include <string_view>

#include "tambril/tambril.h"

namespace {

// Code 0, ":" and "\"; the forward slash is no separator here.
constexpr std::string_view PathSeparators = std::string_view("\0:\\", 3);
constexpr std::size_t kLongestNamePart = 8;
constexpr std::size_t kLongestExtensionPart = 4;  // the dot and three characters
// Bounds both the part of a component that is looked at and the stretch after a dot that is
// searched for a backslash.
constexpr std::size_t kLongestComponent = 64;

// Compared as unsigned, since bytes of 128 and up would be negative where char is signed and would
// be trimmed as blanks.
bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsPathSeparator(char c) { return PathSeparators.find(c) != std::string_view::npos; }

}  // namespace

ShortText HexByte(std::uint8_t value) { return MakeText(HexText(value, 2)); }

// Eight digits; a negative value shows its two's-complement bits.
ShortText HexLong(std::int32_t value) { return MakeText(HexText(static_cast<std::uint32_t>(value), 8)); }

ShortText TrimText(ShortText text) {
    std::string_view view = TextView(text);
    while (!view.empty() && IsBlankOrControl(view.back())) view.remove_suffix(1);
    while (!view.empty() && IsBlankOrControl(view.front())) view.remove_prefix(1);
    return MakeText(view);
}

ShortText UpperCaseCopy(ShortText text) {
    UpperCaseText(text);
    return text;
}

ShortText AddTrailingBackslash(ShortText text) {
    // An empty text stays empty: a backslash added to it would turn "no directory" into the root.
    if (text.length == 0 || IsPathSeparator(static_cast<char>(text.chars[text.length - 1]))) return text;
    AppendText(text, "\\");
    return text;
}

// lastDot counts from 1, with 0 for no dot, and is set even when the result is false. In "A.B\C"
// it is 2, but the backslash after the dot means the dot belongs to a folder, so there is no
// extension.
bool HasExtension(ShortText text, std::uint16_t& lastDot) {
    std::string_view view = TextView(text);
    std::size_t dot = view.rfind('.');
    lastDot = dot == std::string_view::npos ? 0 : static_cast<std::uint16_t>(dot + 1);
    if (lastDot == 0) return false;
    std::string_view extension = view.substr(dot + 1, kLongestComponent);
    return extension.find('\\') == std::string_view::npos;
}

ShortText TruncateName83(ShortText component) {
    std::string_view view = TextView(component);
    std::uint16_t lastDot = 0;
    if (!HasExtension(component, lastDot)) return MakeText(view.substr(0, kLongestNamePart));
    std::size_t dot = lastDot - 1u;
    // The dot counts among the extension's four characters: LONGFILENAME.HTML becomes
    // LONGFILE.HTM.
    return JoinedText(view.substr(0, std::min(dot, kLongestNamePart)), view.substr(dot, kLongestExtensionPart));
}

// Works from the last component back to the first, putting each shortened piece and its separator
// in front of the result. C:\LONGDIRECTORY\REPORT.TEXT yields REPORT.TEX, then \LONGDIRE in front
// of it, then the colon with an empty component, and last C. Each pass drops at least one
// separator from rest, so the loop ends.
ShortText TruncatePath83(ShortText path) {
    std::string_view rest = TextView(path);
    ShortText result;
    while (true) {
        std::size_t cut = rest.size();
        while (cut > 0 && !IsPathSeparator(rest[cut - 1])) --cut;
        std::string_view component = rest.substr(cut).substr(0, kLongestComponent);
        ShortText shortened = TruncateName83(MakeText(component));
        if (cut == 0) return JoinedText(TextView(shortened), TextView(result));
        result = JoinedText(rest.substr(cut - 1, 1), TextView(shortened), TextView(result));
        rest = rest.substr(0, cut - 1);
    }
}
