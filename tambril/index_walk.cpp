// The report of a document's or setup file's index chain: one line per
// block, one group of lines per packet entry.
#include <string>
#include <string_view>

#include "tambril/tambril.h"
#include "shared/console.h"
#include "shared/names.h"

namespace {

ShortText HexForm(std::int32_t value) { return StripLeadingZeros(HexLong(value)); }
std::string DecimalForm(std::int32_t value) { return std::to_string(value); }

}  // namespace

ShortText StripLeadingZeros(ShortText text) {
    StripLeadingChar(text, '0');
    return text.length == 0 ? MakeText("0") : text;
}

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

void WalkIndexBlocks() {
    // Where a chain leads back to a block already shown, found before the
    // walk shows anything; the walk then starts at the first block again.
    Tambril.BlocksBeforeLoop = BlocksBeforeLoop(kFirstBlockOffset, [](std::int32_t at, std::int32_t& next) {
        IndexBlock block;
        if (!PeekIndexBlock(Tambril.InputFile, at, block)) return false;
        bool endsPrefix = block.header.blockType == 0;
        for (const PacketIndexEntry& entry : block.entries) endsPrefix = endsPrefix || entry.packetType == kPacketEndOfPrefix;
        next = block.header.nextBlockOffset;
        return next != 0 && !endsPrefix;
    });
    platform::SeekFile(Tambril.InputFile, static_cast<std::uint32_t>(kFirstBlockOffset));
    while (!Tambril.PrefixEnded) {
        Tambril.CurrentBlock = ReadIndexBlock(Tambril.InputFile);
        WriteLine({"  Index Block ", DecimalForm(Tambril.BlockNumber), " beginning at ",
                         TextView(HexForm(Tambril.BlockOffset)), " hex"});
        ++Tambril.BlockNumber;
        for (std::int16_t number = 1; number < 5 && !Tambril.PrefixEnded;) {
            PacketIndexEntry entry = Tambril.CurrentBlock.entries[static_cast<std::size_t>(number - 1)];
            ShowIndexEntry(number, entry);
            // An empty slot ends the prefix, once its lines are written.
            if (entry.packetType == kPacketEndOfPrefix) Tambril.PrefixEnded = true;
        }
        const IndexBlockHeader& header = Tambril.CurrentBlock.header;
        if (header.blockType == 0) Tambril.PrefixEnded = true;
        Tambril.BlockOffset = header.nextBlockOffset;
        if (Tambril.BlockOffset == 0) Tambril.PrefixEnded = true;
        if (Tambril.PrefixEnded) continue;
        if (Tambril.BlockNumber - 1 == Tambril.BlocksBeforeLoop) {
            WriteLine({"  Index chain loops back to offset ", TextView(HexForm(Tambril.BlockOffset)), " hex"});
            Tambril.PrefixEnded = true;
            continue;
        }
        platform::SeekFile(Tambril.InputFile, static_cast<std::uint32_t>(Tambril.BlockOffset));
    }
}

void ShowIndexEntry(std::int16_t& number, PacketIndexEntry entry) {
    // The entry's own position in the file; taken in 32 bits as the block's is.
    auto position = static_cast<std::int32_t>(static_cast<std::uint32_t>(Tambril.BlockOffset) + 10u * static_cast<std::uint32_t>(number));
    WriteLine({"   Index No. ", DecimalForm(number), " at ", TextView(HexForm(position)), " hex"});
    WriteLine({"    points to data packet type ", TextView(DescribePacketType(entry.packetType))});
    WriteLine({"    of length ", TextView(HexForm(entry.packetLength)), " hex (", DecimalForm(entry.packetLength),
                     " decimal)"});
    WriteLine({"    beginining at offset ", TextView(HexForm(entry.packetOffset)), " hex"});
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

ShortText DescribePacketType(std::uint16_t packetType) {
    return PacketTypeDescription(packetType, Tambril.DocumentTable);
}
