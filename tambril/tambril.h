// TAMBRIL, the prefix reporter: reports the prefix of every file that
// matches a DOS file specification.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "shared/prefix.h"
#include "shared/text.h"

// The program's state, in one record; every field is named in capitalised
// words, as the program-wide variables of the three programs are.
struct TambrilState {
    ShortText WorkingFilespec;  // the argument cut to 8.3 components

    // The file being reported; each report overwrites it.
    platform::ByteFile InputFile;
    PrefixHeader FileHeader;

    // The walk down one file's index chain.
    std::int32_t BlockOffset = 0;
    std::int32_t BlockNumber = 0;
    bool PrefixEnded = false;
    bool DocumentTable = false;
    IndexBlock CurrentBlock;
};

extern TambrilState Tambril;

void RunTambril();
// Back to the state a run starts from, for a harness that runs several.
void ResetTambril();
void CheckArguments();
void ReportFile(ShortText name);
void ReadPrefixHeader(PrefixHeader& header);

// Every file the argument names, reported in the order the search finds them.
void ReportMatchingFiles();

// The file specification: the files it names, found before any is reported.
struct FileMatches {
    ShortText directoryPart;  // put in front of every name found
    platform::SearchRecord search;
    bool handedOut = false;   // the search's first match has been handed out
};

// Expands the argument and starts the search; a filespec that cannot be used
// or that matches no file ends the run with its message.
void FindMatchingFiles(ShortText argument, FileMatches& matches);
// The full name of the next match; false when there is none.
bool NextMatchingFile(FileMatches& matches, ShortText& fullName);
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
ShortText HexLong(std::int32_t value);
ShortText TrimText(ShortText text);
ShortText UpperCaseCopy(ShortText text);
ShortText AddTrailingBackslash(ShortText text);
ShortText TruncatePath83(ShortText path);
ShortText TruncateName83(ShortText component);
bool HasExtension(ShortText text, std::uint16_t& lastDot);
