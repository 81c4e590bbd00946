// The report of a document's or setup file's index chain: one line per
// block, one group of lines per packet entry.
#include <string>
#include <string_view>

#include "inspector/tambril.h"
#include "shared/console.h"

namespace {

// Takes the number through HexLong and drops the zeros in front, so a value of 26 is shown as 1A.
ShortText HexForm(std::int32_t value) { return StripLeadingZeros(HexLong(value)); }
std::string DecimalForm(std::int32_t value) { return std::to_string(value); }

struct Description {
    std::uint16_t type;
    std::string_view text;
};

// Types absent from this table, such as 2, may still fall in the style or font ranges that
// DescribePacketType tries after it.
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

// Consulted only while DocumentTable is false. The same number can mean something else here: type
// 1 is a font list in a setup file but the summary in a document.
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

// Leaves text untouched when no row matches, so the caller can go on to its other tests. The first
// matching row wins.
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

ShortText StripLeadingZeros(ShortText text) {
    StripLeadingChar(text, '0');
    // A value of zero loses every digit to the stripping, so one is put back; otherwise the report
    // would show a blank.
    return text.length == 0 ? MakeText("0") : text;
}

// Tambril outlives each file's report, so a PrefixEnded left true by the file before would keep
// the next walk from showing any block. DocumentTable isn't reset here; each caller sets it before
// walking.
void ResetIndexWalk() {
    Tambril.BlockOffset = kFirstBlockOffset;
    Tambril.PrefixEnded = false;
    Tambril.BlockNumber = 1;
}

void ReportDocumentPrefix() {
    ResetIndexWalk();
    Tambril.DocumentTable = true;
    WriteLine({"Actual document begins at file offset ", TextView(HexForm(Tambril.FileHeader.documentOffset)),
                     " hex"});
    WriteLine();
    WalkIndexBlocks();
}

void ReportSetupPrefix() {
    ResetIndexWalk();
    Tambril.DocumentTable = false;
    WriteLine();
    WalkIndexBlocks();
}

// Shows blocks in chain order until an end-of-prefix entry, a block of type 0, a zero link or a
// loop stops it. ResetIndexWalk must have run first, and DocumentTable must be set, since the
// entry lines depend on both.
void WalkIndexBlocks() {
    // Where a chain leads back to a block already shown, found before the
    // walk shows anything; the walk then starts at the first block again.
    Tambril.BlocksBeforeLoop = BlocksBeforeLoop(kFirstBlockOffset, [](std::int32_t at, std::int32_t& next) {
        IndexBlock block;
        if (!PeekIndexBlock(Tambril.InputFile, at, block)) return false;
        // The look ahead stops on the same conditions as the walk below, so a link behind the end
        // of the prefix is not followed and cannot be taken for a loop.
        bool endsPrefix = block.header.blockType == 0;
        for (const PacketIndexEntry& entry : block.entries) endsPrefix = endsPrefix || entry.packetType == kPacketEndOfPrefix;
        next = block.header.nextBlockOffset;
        return next != 0 && !endsPrefix;
    });
    // The look ahead has moved the file position, so the walk has to seek back before its first
    // read.
    platform::SeekFile(Tambril.InputFile, static_cast<std::uint32_t>(kFirstBlockOffset));
    while (!Tambril.PrefixEnded) {
        Tambril.CurrentBlock = ReadIndexBlock(Tambril.InputFile);
        WriteLine({"  Index Block ", DecimalForm(Tambril.BlockNumber), " beginning at ",
                         TextView(HexForm(Tambril.BlockOffset)), " hex"});
        // Raised as soon as the heading is written, so from here on BlockNumber - 1 is the count
        // of blocks shown so far.
        ++Tambril.BlockNumber;
        // The loop has no step of its own: ShowIndexEntry raises number by reference. Entries are
        // numbered 1 to 4 and stored at 0 to 3.
        for (std::int16_t number = 1; number < 5 && !Tambril.PrefixEnded;) {
            PacketIndexEntry entry = Tambril.CurrentBlock.entries[static_cast<std::size_t>(number - 1)];
            ShowIndexEntry(number, entry);
            // An empty slot ends the prefix, once its lines are written.
            if (entry.packetType == kPacketEndOfPrefix) Tambril.PrefixEnded = true;
        }
        const IndexBlockHeader& header = Tambril.CurrentBlock.header;
        if (header.blockType == 0) Tambril.PrefixEnded = true;
        // Moved on only after the entries are shown, because ShowIndexEntry works out their
        // positions from the offset of the current block.
        Tambril.BlockOffset = header.nextBlockOffset;
        if (Tambril.BlockOffset == 0) Tambril.PrefixEnded = true;
        if (Tambril.PrefixEnded) continue;
        // If the third block links back to the second, three blocks are shown, then this line
        // gives the second block's offset and the walk ends instead of repeating.
        if (Tambril.BlockNumber - 1 == Tambril.BlocksBeforeLoop) {
            WriteLine({"  Index chain loops back to offset ", TextView(HexForm(Tambril.BlockOffset)), " hex"});
            Tambril.PrefixEnded = true;
            continue;
        }
        platform::SeekFile(Tambril.InputFile, static_cast<std::uint32_t>(Tambril.BlockOffset));
    }
}

// Writes one entry's group of lines and advances number for the caller's loop. An entry is 10
// bytes and the block's header record fills the first 10, so in a block at 10 hex entry 1 stands
// at 1A hex.
void ShowIndexEntry(std::int16_t& number, PacketIndexEntry entry) {
    // The entry's own position in the file; taken in 32 bits as the block's is.
    auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(Tambril.BlockOffset) + 10u * static_cast<std::uint32_t>(number));
    WriteLine({"   Index No. ", DecimalForm(number), " at ", TextView(HexForm(position)), " hex"});
    WriteLine({"    points to data packet type ", TextView(DescribePacketType(entry.packetType))});
    WriteLine({"    of length ", TextView(HexForm(entry.packetLength)), " hex (", DecimalForm(entry.packetLength),
                     " decimal)"});
    WriteLine({"    beginining at offset ", TextView(HexForm(entry.packetOffset)), " hex"});
    // The stored length of graphics data is checked against the distance from the packet to the
    // start of the document. With the document at 5000 and the packet at 2000 that is 3000, and
    // the extra line appears only if the entry says otherwise. The subtraction is unsigned, so odd
    // offsets wrap instead of overflowing.
    if (Tambril.DocumentTable && entry.packetType == kPacketGraphicImageData) {
        auto actual = static_cast<std::int32_t>(static_cast<std::uint32_t>(Tambril.FileHeader.documentOffset) -
                                                static_cast<std::uint32_t>(entry.packetOffset));
        if (actual != entry.packetLength) {
            WriteLine({"    Actual length of graphics data packet is ", TextView(HexForm(actual)), " hex ( ",
                             DecimalForm(actual), " decimal)"});
        }
    }
    WriteLine();
    ++number;
}

// The three special types are tested first because they read the same in documents and setup
// files. After that DocumentTable picks the table, and only documents have the style and font
// ranges.
ShortText DescribePacketType(std::uint16_t packetType) {
    if (packetType == kPacketEndOfPrefix) return MakeText("end of prefix");
    if (packetType == kIndexBlockType) return MakeText("header index for index block");
    if (packetType == kPacketDeleted) return MakeText("deleted packet");
    ShortText text;
    if (Tambril.DocumentTable) {
        if (LookUp(kDocumentDescriptions, packetType, text)) return text;
        if (packetType >= kPacketFirstStyle && packetType <= kPacketLastStyle) return MakeText("style packet");
        if (packetType >= kPacketFirstFontTable && packetType <= kPacketLastFontTable) {
            // The low byte of the type tells the font tables apart, so a type ending in 2A hex is
            // reported as font 2A.
            return JoinedText("PS table for font ", TextView(HexByte(static_cast<std::uint8_t>(packetType & 0xFF))),
                              " hex");
        }
    } else if (LookUp(kSetupDescriptions, packetType, text)) {
        return text;
    }
    return MakeText("unknown or reserved");
}
