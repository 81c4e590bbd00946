/*
 * Runs a repair from start to finish in one fixed order, with every step passing its results on
 * through the global Keldor record. The argument count is checked first, then options are read and
 * both files opened, and the input's header decides between document and setup file. That decision
 * steers the rest: only a document gets a default prefix built and its body copied, while the
 * prefix is rewritten for both.
 */
#include "keldor/keldor.h"

#include <string_view>

#include "shared/console.h"

KeldorState Keldor;

namespace {

constexpr bool TestVersion = false;

constexpr std::string_view kUsageLines[] = {
    "Syntax: >KELDOR  Infile Outfile [Options]",
    "          Infile: filespec of WP5 file to fix",
    "          Outfile: filespec of new, fixed file",
    "          Options matter only if input file is document",
    "          Options: Use 0-2 letters, no spaces between them",
    "             D means strip deleted packages only",
    "             F means use actual document flags",
    "             H means do not strip formatter hash table",
    "             If D is used, actual flags are used and",
    "             formatter hash table is not stripped",
};

}  // namespace

void ResetKeldor() {
    // The table must be released before the assignment below, which sets its pointer back to null
    // and would lose the only reference held here.
    if (Keldor.KeptEntryTable != nullptr) platform::Release(Keldor.KeptEntryTable);
    Keldor = KeldorState{};
}

void RunKeldor() {
    ShowBanner(MakeText("KELDOR -- Version 2"), TestVersion);
    CheckArguments();
    SetUpFiles();
    IdentifyInput();
    if (Keldor.IsDocument) BuildDefaultDocumentPrefix(Keldor.DefaultPrefix);
    RewritePrefix();
    if (Keldor.IsDocument) CopyDocumentBody();
    platform::CloseFile(Keldor.InputFile);
    platform::CloseFile(Keldor.OutputFile);
    WriteLine("DONE");
}

void CheckArguments() {
    // Two arguments are enough; without a third, ReadOptions is not called and the defaults in
    // KeldorState stand.
    if (platform::ArgumentCount() >= 2) return;
    for (std::string_view line : kUsageLines) WriteLine(line);
    platform::EndRun(kFailureExitCode);
}

void ReadOptions(ShortText letters) {
    UpperCaseText(letters);
    RepairLetters read = ReadRepairLetters(TextView(letters));
    Keldor.UseStandardFlags = read.useStandardFlags;
    Keldor.StripDeletedOnly = read.stripDeletedOnly;
    Keldor.KeepHashTable = read.keepHashTable;
}

void SetUpFiles() {
    Keldor.InputName = MakeText(platform::Argument(1));
    Keldor.OutputName = MakeText(platform::Argument(2));
    if (platform::ArgumentCount() > 2) ReadOptions(MakeText(platform::Argument(3)));
    // Has to come before CreateOutputFile: the space check counts what an old output still holds,
    // and creating the file empties it.
    CheckFiles(Keldor.InputName, Keldor.OutputName);
    if (!OpenInputFile(Keldor.InputName, Keldor.InputFile)) {
        FatalError(JoinedText("Cannot find or read input file ", TextView(Keldor.InputName)));
    }
    if (!CreateOutputFile(Keldor.OutputName, Keldor.OutputFile)) {
        platform::CloseFile(Keldor.InputFile);
        FatalError(JoinedText("Cannot create output file ", TextView(Keldor.OutputName)));
    }
}

void IdentifyInput() {
    std::uint8_t bytes[kHeaderSize];
    if (platform::ReadBlockCounted(Keldor.InputFile, bytes, sizeof bytes) < sizeof bytes) {
        FatalError(MakeText("Problem with input file"));
    }
    Keldor.InputHeader = DecodeHeader(bytes);
    if (IsDocumentFile(Keldor.InputHeader)) {
        Keldor.IsDocument = true;
    } else if (IsSetupFile(Keldor.InputHeader)) {
        Keldor.IsDocument = false;
        // Overrides whatever the option letters set, so this must run after ReadOptions.
        Keldor.StripDeletedOnly = true;
    } else {
        FatalError(MakeText("Not a WP5.0 Document or Setup file"));
    }
    Keldor.OriginalDocumentOffset = Keldor.InputHeader.documentOffset;
}
