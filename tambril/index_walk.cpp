// The report of a document's or setup file's index chain: one line per
// block, one group of lines per packet entry.
#include <string>
#include <string_view>

#include "shared/chain.h"
#include "shared/console.h"
#include "tambril/tambril.h"
#include "shared/names.h"

namespace {

// HexLong gives eight digits and the leading zeros come off again, so 1A0 hex passes through as
// 000001A0 and zero still prints as "0".
ShortText HexForm(std::int32_t value) { return StripLeadingZeros(HexLong(value)); }
std::string DecimalForm(std::int32_t value) { return std::to_string(value); }

}  // namespace

// Stripping a text made only of zeros leaves nothing, so one "0" is put back; an empty text
// becomes "0" too.
ShortText StripLeadingZeros(ShortText text) {
    StripLeadingChar(text, '0');
    return text.length == 0 ? MakeText("0") : text;
}

// PrefixEnded must be cleared for each file, because the last walk left it true and
// WalkIndexBlocks would then show nothing. DocumentTable is not reset here; each caller sets it
// before walking.
void ResetIndexWalk() {
    Tambril.BlockOffset = kFirstBlockOffset;
    Tambril.PrefixEnded = false;
    Tambril.BlockNumber = 1;
}

void ReportDocumentPrefix() {
    ResetIndexWalk();
    // Has to be set before the walk, since it selects the packet descriptions and switches on the
    // length check for graphics packets.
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

void WalkIndexBlocks() {
    // Where a chain leads back to a block already shown is found before the
    // walk shows anything.
    ChainWalk walk = StartChain([](std::int32_t at, std::uint8_t* bytes) {
        // The chain reader succeeds only when a whole block arrives, so a block cut off by the end
        // of the file is never taken as read.
        platform::SeekFile(Tambril.InputFile, static_cast<std::uint32_t>(at));
        return platform::ReadBlockCounted(Tambril.InputFile, bytes, kIndexBlockSize) == kIndexBlockSize;
    });
    while (!Tambril.PrefixEnded) {
        ChainStep step = NextBlock(walk);
        Tambril.BlockOffset = walk.offset;
        // The file is put back at the start of the block that came up short before the failure is
        // raised. This step is not a Block either, so the test further down would end the walk if
        // the call returned.
        if (step == ChainStep::CutShort) {
            // A block read that brings too few bytes.
            platform::SeekFile(Tambril.InputFile, static_cast<std::uint32_t>(walk.offset));
            platform::FailShortRead(Tambril.InputFile);
        }
        if (step == ChainStep::LoopsBack) {
            WriteLine({"  Index chain loops back to offset ", TextView(HexForm(Tambril.BlockOffset)), " hex"});
        }
        if (step != ChainStep::Block) {
            Tambril.PrefixEnded = true;
            continue;
        }
        // The block and its number are copied into the shared record because ShowIndexEntry works
        // out positions from there, not from the walk.
        Tambril.CurrentBlock = walk.block;
        Tambril.BlockNumber = static_cast<std::int32_t>(walk.number);
        WriteLine({"  Index Block ", DecimalForm(Tambril.BlockNumber), " beginning at ",
                   TextView(HexForm(Tambril.BlockOffset)), " hex"});
        // The header has no increment: ShowIndexEntry advances number through its reference.
        // Entries count from 1 to 4, so entry 1 is entries[0]. The break below leaves only this
        // block, and NextBlock decides whether another follows.
        for (std::int16_t number = 1; number < 5;) {
            PacketIndexEntry entry = Tambril.CurrentBlock.entries[static_cast<std::size_t>(number - 1)];
            ShowIndexEntry(number, entry);
            // An empty slot is the last one shown.
            if (entry.packetType == kPacketEndOfPrefix) break;
        }
    }
}

// Entry n lies 10 * n bytes after the start of its block, so in a block at 10 hex the first entry
// is at 1A hex. The sum is unsigned because a damaged offset may wrap, which signed arithmetic
// must not do.
void ShowIndexEntry(std::int16_t& number, PacketIndexEntry entry) {
    // The entry's own position in the file; taken in 32 bits as the block's is.
    auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(Tambril.BlockOffset) + 10u * static_cast<std::uint32_t>(number));
    WriteLine({"   Index No. ", DecimalForm(number), " at ", TextView(HexForm(position)), " hex"});
    WriteLine({"    points to data packet type ", TextView(DescribePacketType(entry.packetType))});
    WriteLine({"    of length ", TextView(HexForm(entry.packetLength)), " hex (", DecimalForm(entry.packetLength),
                     " decimal)"});
    WriteLine({"    beginining at offset ", TextView(HexForm(entry.packetOffset)), " hex"});
    if (Tambril.DocumentTable && entry.packetType == kPacketGraphicImageData) {
        // The length is measured as the distance from the packet to the start of the document: a
        // packet at 300 hex before a document at 500 hex gives 200 hex. It is printed only when it
        // differs from the length in the entry. A packet placed after the document gives a
        // negative result, shown in hex as its two's-complement bits.
        auto actual = static_cast<std::int32_t>(static_cast<std::uint32_t>(Tambril.FileHeader.documentOffset) -
                                                static_cast<std::uint32_t>(entry.packetOffset));
        if (actual != entry.packetLength) {
            WriteLine({"    Actual length of graphics data packet is ", TextView(HexForm(actual)), " hex ( ",
                             DecimalForm(actual), " decimal)"});
        }
    }
    WriteLine();
    // Moves the caller's loop on; without it WalkIndexBlocks would show the same entry for ever.
    ++number;
}

ShortText DescribePacketType(std::uint16_t packetType) {
    return PacketTypeDescription(packetType, Tambril.DocumentTable);
}
