// TAMBRIL, the prefix inspector: reports the prefix of every file that
// matches a DOS file specification.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "shared/prefix.h"
#include "shared/text.h"

struct TambrilState {
    ShortText workingFilespec;  // the argument cut to 8.3 components

    // The file being reported; each report overwrites it.
    platform::ByteFile InputFile;
    PrefixHeader FileHeader;

    // The walk down one file's index chain.
    std::int32_t BlockOffset = 0;
    std::int32_t BlockNumber = 0;
    bool PrefixEnded = false;
    bool DocumentTable = false;
    IndexBlock CurrentBlock;
    VisitedBlocks shownBlocks;
};

extern TambrilState Tambril;

void RunTambril();
void CheckArguments();
void ReportFile(ShortText name);
void ReadPrefixHeader(PrefixHeader& header);

// The file specification.
void ReportMatchingFiles();
bool ExpandFileSpecification(ShortText filespec, ShortText& pattern, ShortText& directoryPart);
bool EndsDirectoryPart(const ShortText& text);

// The index walk.
void ReportDocumentPrefix();
void ReportSetupPrefix();
void ResetIndexWalk();
void WalkIndexBlocks();
void ShowIndexEntry(std::int16_t& number, PacketIndexEntry entry);
ShortText DescribePacketType(std::uint16_t packetType);
ShortText StripLeadingZeros(ShortText text);

// Path and text helpers.
ShortText HexByte(std::uint8_t value);
ShortText HexWord(std::uint16_t value);
ShortText HexLong(std::int32_t value);
ShortText TrimText(ShortText text);
ShortText UpperCaseCopy(ShortText text);
ShortText AddTrailingBackslash(ShortText text);
ShortText TruncatePath83(ShortText path);
ShortText TruncateName83(ShortText component);
bool HasExtension(ShortText text, std::uint16_t& lastDot);
