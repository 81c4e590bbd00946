#include "fontlist/volugant.h"

#include <algorithm>
#include <string_view>

#include "shared/bytes.h"
#include "shared/console.h"
#include "shared/prefix.h"

VolugantState Volugant;

namespace {

constexpr std::string_view ProgramName = "VOLUGANT";
constexpr bool TestVersion = false;

// Where the resource data begins, whatever the header and index block say.
constexpr std::uint32_t ResourceAreaStart = 46;
constexpr std::size_t kStartBlockSize = 64;
constexpr std::size_t kSectionTableSize = 16;
constexpr std::size_t kEntryTableHeaderSize = 6;
constexpr std::size_t kListDescriptorSize = 28;
constexpr std::size_t kPrinterNameCapacity = 256;  // one length byte and 255 characters
constexpr std::uint16_t kSectionNotInUse = 0xFFFF;

// Reads count bytes at a position; a read that the end of the file cuts
// short ends the run with a message.
void ReadAt(std::uint32_t position, std::uint8_t* into, std::size_t count) {
    platform::SeekFile(Volugant.InputFile, position);
    std::size_t got = platform::ReadBlockCounted(Volugant.InputFile, into, count);
    CheckReadCount(static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(got));
}

std::uint16_t BufferWord(std::size_t offset) { return ReadU16(Volugant.ResourceBuffer.data(), offset); }

// The name as stored, a length byte and its characters; only the bytes read
// from the name block are ever shown.
ShortText PrinterNameFrom(const std::uint8_t* block, std::size_t bytesRead) {
    if (bytesRead == 0) return {};
    std::size_t characters = std::min<std::size_t>(block[0], bytesRead - 1);
    return MakeText(std::string_view(reinterpret_cast<const char*>(block + 1), characters));
}

// Where the entry table header lies: behind the section of the last pair in
// use, or, with none in use, behind the two words that the start block left
// at bytes 20 and 22 of the buffer.
bool FindEntryTable(std::uint32_t fontBase, std::uint32_t& entryTablePosition) {
    for (int pair = 4; pair >= 1; --pair) {
        std::size_t at = 4 * static_cast<std::size_t>(pair - 1);
        std::uint16_t sectionOffset = BufferWord(at);
        if (sectionOffset == kSectionNotInUse) continue;
        entryTablePosition = fontBase + sectionOffset + BufferWord(at + 2);
        return true;
    }
    std::uint16_t first = BufferWord(20);
    if (first == kSectionNotInUse) return false;
    entryTablePosition = fontBase + first + BufferWord(22);
    if (entryTablePosition % 2 == 0) ++entryTablePosition;
    return true;
}

}  // namespace

void RunVolugant() {
    ShowBanner(MakeText(ProgramName), TestVersion);
    if (platform::ArgumentCount() != 1) ShowUsage(MakeText(ProgramName));
    if (!OpenInputFile(MakeText(platform::Argument(1)), Volugant.InputFile)) {
        FatalError(MakeText("Unable to find or open input file"));
    }
    ListPrinterFonts();
}

void ShowUsage(ShortText programName) {
    WriteLine({"SYNTAX: ", TextView(programName), " Infile"});
    platform::EndRun(0);
}

void CheckReadCount(std::uint16_t wanted, std::uint16_t got) {
    if (got < wanted) FatalError(MakeText("Unexpected End of File on Input"));
}

void ListPrinterFonts() {
    std::uint8_t* buffer = Volugant.ResourceBuffer.data();
    std::size_t got = platform::ReadBlockCounted(Volugant.InputFile, buffer, kStartBlockSize);
    CheckReadCount(kStartBlockSize, static_cast<std::uint16_t>(got));
    if (!IsPrinterResourceFile(DecodeHeader(buffer))) FatalError(MakeText("Input file is not a PRS file"));

    std::uint16_t firstSpan = BufferWord(46);
    std::uint16_t printerNameOffset = BufferWord(58);
    std::uint16_t printerNameSize = BufferWord(60);
    std::uint16_t secondSpan = BufferWord(62);
    std::uint32_t fontBase = ResourceAreaStart + firstSpan + secondSpan + 1;

    std::uint8_t nameBlock[kPrinterNameCapacity];
    std::size_t nameBytes = std::min<std::size_t>(printerNameSize, kPrinterNameCapacity);
    ReadAt(ResourceAreaStart + printerNameOffset, nameBlock, nameBytes);
    ShortText printerName = PrinterNameFrom(nameBlock, nameBytes);

    WriteLine({"Input file is ", platform::Argument(1)});
    WriteLine();
    WriteLine({" Printer identified as ", TextView(printerName)});
    WriteLine();

    ReadAt(fontBase, buffer, kSectionTableSize);
    std::uint32_t entryTablePosition = 0;
    if (!FindEntryTable(fontBase, entryTablePosition)) {
        FatalError(MakeText("Having trouble with file. Fonts not listed."));
    }

    ReadAt(entryTablePosition, buffer, kEntryTableHeaderSize);
    std::uint16_t entrySize = BufferWord(2);
    std::uint8_t entryCount = buffer[4];
    std::uint32_t listDescriptorPosition =
        entryTablePosition + static_cast<std::uint32_t>(kEntryTableHeaderSize) + std::uint32_t{entryCount} * entrySize;

    ReadAt(listDescriptorPosition, buffer, kListDescriptorSize);
    std::uint16_t listOffset = BufferWord(24);
    std::uint16_t listSize = BufferWord(26);
    ReadAt(listDescriptorPosition + listOffset, buffer, listSize);

    WriteLine(" Resource List: ");
    WriteLine();
    std::size_t index = 0;
    std::uint16_t remaining = listSize;
    while (remaining != 0) {
        std::size_t length = buffer[index];
        // An entry that runs past the end of the list shows what of it lies
        // inside, and ends the listing.
        std::size_t shown = std::min<std::size_t>(length, remaining - 1u);
        WriteLine(std::string_view(reinterpret_cast<const char*>(buffer + index + 1), shown));
        if (length + 1 > remaining) break;
        index += length + 1;
        remaining = static_cast<std::uint16_t>(remaining - (length + 1));
    }
    platform::CloseFile(Volugant.InputFile);
}
