/*
 * Runs the report from the banner to the last file. After the argument check, FindMatchingFiles
 * starts the search and ReportFile is called for each name NextMatchingFile hands out. A report
 * opens the file, decodes its header and goes on to the index walk only for WordPerfect documents
 * and setup files. The walk takes the open file and the header from the shared Tambril record, so
 * both are filled in first.
 */
#include "tambril/tambril.h"

#include "shared/console.h"
#include "shared/names.h"

TambrilState Tambril;

namespace {
constexpr bool TestVersion = false;
}  // namespace

void ResetTambril() { Tambril = TambrilState{}; }

void RunTambril() {
    ShowBanner(MakeText("TAMBRIL Version 2"), TestVersion);
    CheckArguments();
    ReportMatchingFiles();
}

void CheckArguments() {
    // ReportMatchingFiles reads argument 1 without a test of its own and relies on this one.
    if (platform::ArgumentCount() == 1) return;
    FatalError(JoinedText("Syntax: >TAMBRIL Infile", kLineEnd, "        Infile may include wildcards"));
}

void ReportMatchingFiles() {
    FileMatches matches;
    FindMatchingFiles(MakeText(platform::Argument(1)), matches);
    ShortText name;
    while (NextMatchingFile(matches, name)) ReportFile(name);
}

void ReadPrefixHeader(PrefixHeader& header) {
    std::uint8_t bytes[kHeaderSize];
    platform::ReadBlock(Tambril.InputFile, bytes, sizeof bytes);
    header = DecodeHeader(bytes);
}

void ReportFile(ShortText name) {
    WriteLine({"Report for file ", TextView(name)});
    if (!OpenInputFile(name, Tambril.InputFile)) {
        FatalError(JoinedText("Unanticipated error reading file ", TextView(name), ".  Aborting"));
    }
    // A file shorter than a header is not read, so FileHeader still holds the previous file's
    // values. The test of tooShort below comes first for that reason and keeps the old header from
    // being judged.
    bool tooShort = platform::FileSize(Tambril.InputFile) < kHeaderSize;
    if (!tooShort) ReadPrefixHeader(Tambril.FileHeader);

    const PrefixHeader& header = Tambril.FileHeader;
    if (tooShort || !IsWPCorpFile(header)) {
        WriteLine("Not a recognizable WPCorp file");
    } else {
        WriteLine({"WPCorp product is ", TextView(ProductName(header))});
        if (header.product != kProductWordPerfect) {
            WriteLine("No further information available");
        } else {
            WriteLine({"WordPerfect file type is ", TextView(FileTypeName(header))});
            if (header.fileType == kFileTypeDocument) {
                ReportDocumentPrefix();
            } else if (header.fileType == kFileTypeSetup) {
                ReportSetupPrefix();
            } else {
                WriteLine("No further information available");
            }
        }
    }
    WriteLine();
    platform::CloseFile(Tambril.InputFile);
}
