// KELDOR, the prefix repairer: writes a repaired copy of a WordPerfect 5.0
// document or setup file with a rebuilt prefix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "shared/prefix.h"
#include "shared/rebuild.h"
#include "shared/text.h"

// The table has room for the last block read and the fillers behind it, so
// nothing lands outside it.
constexpr std::size_t kKeptEntryRoom = kKeptEntryLimit + kEntriesPerBlock;

// The program's state, in one record; every field is named in capitalised
// words, as the program-wide variables of the three programs are.
struct KeldorState {
    // Options, settled before the rebuilding starts.
    bool UseStandardFlags = true;
    bool StripDeletedOnly = false;
    bool KeepHashTable = false;

    bool IsDocument = false;
    ShortText InputName;
    ShortText OutputName;
    platform::ByteFile InputFile;
    platform::ByteFile OutputFile;
    PrefixHeader InputHeader;
    std::int32_t OriginalDocumentOffset = 0;
    DefaultDocumentPrefix DefaultPrefix{};

    KeptEntry* KeptEntryTable = nullptr;
    std::size_t KeptEntryCount = 0;
    std::int64_t KeptDataLength = 0;
    std::array<std::uint8_t, kCopyBufferSize> CopyBuffer;  // scratch: no run reads it before it fills it
};

extern KeldorState Keldor;

// The whole run, from the banner to "DONE".
void RunKeldor();
// Back to the state a run starts from, for a harness that runs several.
void ResetKeldor();

void CheckArguments();
void ReadOptions(ShortText letters);
void SetUpFiles();
void IdentifyInput();

// File-name checks, before any file is opened for the run.
void CheckFiles(ShortText inputName, ShortText outputName);
bool IsValidFileName(ShortText name);
void CheckFileName(ShortText name);
// The drive-and-path form of a name, upper-cased, whole; ExpandFileName
// keeps it as a text, cut at 255 characters.
std::string ExpandedFileName(std::string_view typed, std::string_view currentDirectory);
void ExpandFileName(ShortText& name, const ShortText& currentDirectory);
// held, where asked: the bytes of it its drive holds (fewer than its size
// where it is sparse).
bool GetFileSize(std::string_view name, std::int64_t& size, std::int64_t* held = nullptr);
std::int64_t DriveFreeSpace(std::string_view name);
[[noreturn]] void AbortFileCheck(ShortText message);

// Prefix rewriting.
void RewritePrefix();
void CopyPacketData(std::int32_t sourceOffset, std::int64_t length);
void CopyDocumentBody();
