/*
 * Turns numeric codes from a prefix into printable texts. Product codes index a dense array, while
 * file types and packet types are searched for in tables of code and text, since their codes have
 * gaps. Packet types mean different things in documents and setup files, so the caller chooses the
 * table, and the types common to both are settled before either is consulted. A code that matches
 * nothing gets a fallback text, so the lookups have no failure result.
 */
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

// The codes jump from 3 to 10, so each row carries its own code and the position of a row has no
// meaning.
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

struct Description {
    std::uint16_t type;
    std::string_view text;
};

constexpr Description kDocumentDescriptions[] = {
    {1, "document summary"},
    {3, "document default values"},
    {6, "document flags"},
    {7, "font name string pool"},
    {8, "graphic image data"},
    {9, "formatter hash table"},
    {10, "list of fonts used in document"},
    {12, "document printer information"},
};

// The same number can mean something else here than in the document table: type 1 is a font list
// here and a document summary there.
constexpr Description kSetupDescriptions[] = {
    {1, "font list"},
    {2, "font string pool"},
    {3, "PS table list"},
    {16, "dictionary/thesaurus path names"},
    {17, "screen type information"},
    {18, "miscellaneous(backup time, beep options, etc.)"},
    {19, "control and alt key mappings"},
    {20, "system default values"},
    {23, "miscellaneous (for setup only)"},
    {26, "default printer selection"},
    {27, "printer selection list"},
    {32, "monochrome screen attribute"},
    {33, "CGA screen attribute"},
    {34, "PC 3270 screen attribute"},
    {35, "EGA (italics) screen attribute"},
    {36, "EGA (underline) screen attribute"},
    {37, "EGA (small caps) screen attribute"},
    {38, "EGA (reserved) screen attribute"},
    {39, "EGA (reserved) screen attribute"},
    {40, "EGA (reserved) screen attribute"},
    {41, "EGA (reserved) screen attribute"},
    {42, "Hercules RamFont (12 fonts) screen attribute"},
    {43, "Hercules RamFont (6 fonts) screen attribute"},
    {44, "Hercules RamFont (6 fonts) screen attribute"},
    {45, "Hercules RamFont (6 fonts) screen attribute"},
    {46, "Hercules RamFont (6 fonts) screen attribute"},
    {47, "Hercules RamFont (6 fonts) screen attribute"},
};

// The array is taken by reference so that N is deduced and tables of different lengths share one
// search. On a miss text is left as it was.
template <std::size_t N>
bool LookUp(const Description (&table)[N], std::uint16_t type, ShortText& text) {
    for (const Description& row : table) {
        if (row.type != type) continue;
        text = MakeText(row.text);
        return true;
    }
    return false;
}

}  // namespace

ShortText ProductName(PrefixHeader header) {
    // Codes start at 1 and rows at 0, so code 12 reads row 11, "PTR.EXE". Code 0 must be kept out,
    // because subtracting 1 from it would index far outside the array.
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

ShortText PacketTypeDescription(std::uint16_t packetType, bool documentTable) {
    // These three types are tested first because they mean the same for documents and setup files,
    // and neither table has a row for them.
    if (packetType == kPacketEndOfPrefix) return MakeText("end of prefix");
    if (packetType == kIndexBlockType) return MakeText("header index for index block");
    if (packetType == kPacketDeleted) return MakeText("deleted packet");
    ShortText text;
    if (documentTable) {
        if (LookUp(kDocumentDescriptions, packetType, text)) return text;
        // The style and font ranges start at 0x0100, above every row of the document table, so
        // they can't hide a row. They apply to documents only; in a setup file such a type ends as
        // unknown.
        if (packetType >= kPacketFirstStyle && packetType <= kPacketLastStyle) return MakeText("style packet");
        if (packetType >= kPacketFirstFontTable && packetType <= kPacketLastFontTable) {
            // The low byte of the type is the font number: 0x0205 gives "PS table for font 05
            // hex", the two-digit minimum supplying the zero.
            return JoinedText("PS table for font ", HexText(packetType & 0xFF, 2), " hex");
        }
    } else if (LookUp(kSetupDescriptions, packetType, text)) {
        return text;
    }
    return MakeText("unknown or reserved");
}
