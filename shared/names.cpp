#include "shared/names.h"

#include <array>
#include <string_view>

namespace {

constexpr std::string_view kUnknown = "Unknown";

// Rows 1 to 14; every other code is "Unknown".
constexpr std::array<std::string_view, 14> kProductNames = {
    "WordPerfect", "Shell",          "Notebook",     "Calculator",  "File Manager",
    "Calendar",    "Program Editor", "Macro Editor", "PlanPerfect", "DataPerfect",
    "Mail",        "PTR.EXE",        "Scheduler",    "WordPerfect Office",
};

struct FileTypeRow {
    std::uint8_t code;
    std::string_view name;
};

constexpr FileTypeRow kFileTypeNames[] = {
    {1, "Macro"},
    {2, "Help"},
    {3, "Keyboard Definition"},
    {10, "Document"},
    {11, "Dictionary"},
    {12, "Thesaurus"},
    {13, "Block"},
    {14, "Rectangular Block"},
    {15, "Column Block"},
    {16, "Printer Resource (PRS)"},
    {17, "Setup"},
    {18, "Prefix Information"},
    {19, "Printer Resource (ALL)"},
    {20, "Display Resource (DRS)"},
    {21, "Overlay"},
    {22, "WP graphic (WPG)"},
    {23, "Hyphenation Code"},
    {24, "Hyphenation Data"},
    {25, "Macro Resource (MRS)"},
    {26, "Graphics Screen Driver (WPD)"},
    {27, "Hyphenation Lex Module"},
};

}  // namespace

ShortText ProductName(PrefixHeader header) {
    if (header.product >= 1 && header.product <= kProductNames.size()) {
        return MakeText(kProductNames[header.product - 1]);
    }
    return MakeText(kUnknown);
}

ShortText FileTypeName(PrefixHeader header) {
    for (const FileTypeRow& row : kFileTypeNames) {
        if (row.code == header.fileType) return MakeText(row.name);
    }
    return MakeText(kUnknown);
}
