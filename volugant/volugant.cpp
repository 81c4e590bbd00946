#include "volugant/volugant.h"

#include <algorithm>
#include <string_view>

#include "shared/bytes.h"
#include "shared/console.h"
#include "shared/prefix.h"
#include "shared/text.h"
#include "platform/platform.h"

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

// The blocks of the resource file that the listing reads, each decoded
// field by field from where it landed in the buffer.
struct SectionPair {
    std::uint16_t sectionOffset = 0;
    std::uint16_t sectionLength = 0;
};

struct StartBlock {
    PrefixHeader header;
    std::uint16_t firstSpan = 0;
    std::uint16_t printerNameOffset = 0;
    std::uint16_t printerNameSize = 0;
    std::uint16_t secondSpan = 0;
    // Bytes 20 to 23 of the file, the place tried when no pair is in use.
    SectionPair fallbackPair;
};

struct EntryTableHeader {
    std::uint16_t entrySize = 0;
    std::uint8_t entryCount = 0;
};

struct ListDescriptor {
    std::uint16_t listOffset = 0;  // from the start of the descriptor
    std::uint16_t listSize = 0;
};

// Where the fields stand in each block.
constexpr std::size_t kFallbackPairAt = 20;
constexpr std::size_t kFirstSpanAt = 46;
constexpr std::size_t kPrinterNameOffsetAt = 58;
constexpr std::size_t kPrinterNameSizeAt = 60;
constexpr std::size_t kSecondSpanAt = 62;
constexpr std::size_t kSectionPairSize = 4;
constexpr std::size_t kSectionPairs = 4;
constexpr std::size_t kEntrySizeAt = 2;
constexpr std::size_t kEntryCountAt = 4;
constexpr std::size_t kListOffsetAt = 24;
constexpr std::size_t kListSizeAt = 26;

SectionPair DecodeSectionPair(const std::uint8_t* bytes) { return {ReadU16(bytes, 0), ReadU16(bytes, 2)}; }

StartBlock DecodeStartBlock(const std::uint8_t* bytes) {
    StartBlock block;
    block.header = DecodeHeader(bytes);
    block.firstSpan = ReadU16(bytes, kFirstSpanAt);
    block.printerNameOffset = ReadU16(bytes, kPrinterNameOffsetAt);
    block.printerNameSize = ReadU16(bytes, kPrinterNameSizeAt);
    block.secondSpan = ReadU16(bytes, kSecondSpanAt);
    block.fallbackPair = DecodeSectionPair(bytes + kFallbackPairAt);
    return block;
}

EntryTableHeader DecodeEntryTableHeader(const std::uint8_t* bytes) {
    return {ReadU16(bytes, kEntrySizeAt), bytes[kEntryCountAt]};
}

ListDescriptor DecodeListDescriptor(const std::uint8_t* bytes) {
    return {ReadU16(bytes, kListOffsetAt), ReadU16(bytes, kListSizeAt)};
}

// Reads count bytes at a position; a read that the end of the file cuts
// short ends the run with a message.
void ReadAt(std::uint32_t position, std::uint8_t* into, std::size_t count) {
    platform::SeekFile(Volugant.InputFile, position);
    std::size_t got = platform::ReadBlockCounted(Volugant.InputFile, into, count);
    CheckReadCount(static_cast<std::uint16_t>(count), static_cast<std::uint16_t>(got));
}

// The name as stored, a length byte and its characters; only the bytes read
// from the name block are ever shown.
ShortText PrinterNameFrom(const std::uint8_t* block, std::size_t bytesRead) {
    if (bytesRead == 0) return {};
    std::size_t characters = std::min<std::size_t>(block[0], bytesRead - 1);
    return MakeText(std::string_view(reinterpret_cast<const char*>(block + 1), characters));
}

// Where the entry table header lies: behind the section of the last pair in
// use, or, with none in use, behind the pair the start block holds at byte 20.
bool FindEntryTable(std::uint32_t fontBase, const std::uint8_t* sectionTable, const StartBlock& start,
                    std::uint32_t& entryTablePosition) {
    for (std::size_t pair = kSectionPairs; pair >= 1; --pair) {
        SectionPair section = DecodeSectionPair(sectionTable + kSectionPairSize * (pair - 1));
        if (section.sectionOffset == kSectionNotInUse) continue;
        entryTablePosition = fontBase + section.sectionOffset + section.sectionLength;
        return true;
    }
    if (start.fallbackPair.sectionOffset == kSectionNotInUse) return false;
    entryTablePosition = fontBase + start.fallbackPair.sectionOffset + start.fallbackPair.sectionLength;
    if (entryTablePosition % 2 == 0) ++entryTablePosition;
    return true;
}

// A name the file gives, as it stands; on a terminal quoted where it holds
// bytes the terminal would obey (a printer file's escape sequences).
std::string Shown(std::string_view name) {
    return platform::ConsoleIsWatched() ? QuotedForTerminal(name) : std::string(name);
}

// The list's entries, one line each: a length byte and its characters.
void WriteResourceList(const std::uint8_t* list, std::uint16_t listSize) {
    std::size_t index = 0;
    std::uint16_t remaining = listSize;
    while (remaining != 0) {
        std::size_t length = list[index];
        // An entry that runs past the end of the list shows what of it lies
        // inside, and ends the listing.
        std::size_t shown = std::min<std::size_t>(length, remaining - 1u);
        WriteLine(Shown(std::string_view(reinterpret_cast<const char*>(list + index + 1), shown)));
        if (length + 1 > remaining) break;
        index += length + 1;
        remaining = static_cast<std::uint16_t>(remaining - (length + 1));
    }
}

}  // namespace

void ResetVolugant() { Volugant = VolugantState{}; }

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
    platform::EndRun(kFailureExitCode);
}

void CheckReadCount(std::uint16_t wanted, std::uint16_t got) {
    if (got < wanted) FatalError(MakeText("Unexpected End of File on Input"));
}

void ListPrinterFonts() {
    std::uint8_t* buffer = Volugant.ResourceBuffer.data();
    std::size_t got = platform::ReadBlockCounted(Volugant.InputFile, buffer, kStartBlockSize);
    CheckReadCount(kStartBlockSize, static_cast<std::uint16_t>(got));
    StartBlock start = DecodeStartBlock(buffer);
    if (!IsPrinterResourceFile(start.header)) FatalError(MakeText("Input file is not a PRS file"));
    std::uint32_t fontBase = ResourceAreaStart + start.firstSpan + start.secondSpan + 1;

    std::uint8_t nameBlock[kPrinterNameCapacity];
    std::size_t nameBytes = std::min<std::size_t>(start.printerNameSize, kPrinterNameCapacity);
    ReadAt(ResourceAreaStart + start.printerNameOffset, nameBlock, nameBytes);
    ShortText printerName = PrinterNameFrom(nameBlock, nameBytes);

    WriteLine({"Input file is ", platform::Argument(1)});
    WriteLine();
    WriteLine({" Printer identified as ", Shown(TextView(printerName))});
    WriteLine();

    ReadAt(fontBase, buffer, kSectionTableSize);
    std::uint32_t entryTablePosition = 0;
    if (!FindEntryTable(fontBase, buffer, start, entryTablePosition)) {
        FatalError(MakeText("Having trouble with file. Fonts not listed."));
    }

    ReadAt(entryTablePosition, buffer, kEntryTableHeaderSize);
    EntryTableHeader entryTable = DecodeEntryTableHeader(buffer);
    std::uint32_t listDescriptorPosition = entryTablePosition + static_cast<std::uint32_t>(kEntryTableHeaderSize) +
                                           std::uint32_t{entryTable.entryCount} * entryTable.entrySize;

    ReadAt(listDescriptorPosition, buffer, kListDescriptorSize);
    ListDescriptor descriptor = DecodeListDescriptor(buffer);
    ReadAt(listDescriptorPosition + descriptor.listOffset, buffer, descriptor.listSize);

    WriteLine(" Resource List: ");
    WriteLine();
    WriteResourceList(buffer, descriptor.listSize);
    platform::CloseFile(Volugant.InputFile);
}
