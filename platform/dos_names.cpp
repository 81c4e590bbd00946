// The DOS rules for names and wildcards, apart from any host access so that
// they can be tried on their own.
#include "platform/platform.h"

#include <array>

namespace platform {
namespace {

constexpr std::string_view kForbiddenInDosName = "\"*+,/:;<=>?[\\]|";

bool IsValidNamePart(std::string_view part, std::size_t longest) {
    if (part.empty() || part.size() > longest) return false;
    for (char c : part) {
        auto code = static_cast<unsigned char>(c);
        if (code <= 32 || kForbiddenInDosName.find(c) != std::string_view::npos) return false;
    }
    return true;
}

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// A name or pattern laid out as DOS keeps it: 8 name characters and 3
// extension characters, padded with blanks; a "*" fills the rest of its
// field with "?".
using DosFields = std::array<char, 11>;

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
                for (std::size_t j = i; j < widths[p]; ++j) fields[starts[p] + j] = '?';
                break;
            }
            fields[starts[p] + i] = FoldCase(parts[p][i]);
        }
    }
    return fields;
}

}  // namespace

bool IsValidDosName(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return IsValidNamePart(name, 8);
    std::string_view extension = name.substr(dot + 1);
    return IsValidNamePart(name.substr(0, dot), 8) && IsValidNamePart(extension, 3) &&
           extension.find('.') == std::string_view::npos;
}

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

}  // namespace platform
