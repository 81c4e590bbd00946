// KELDOR's whole run on the fuzzer's bytes: option letters, then the input file.
#include <string>
#include <vector>

#include "keldor/keldor.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::EnterScratchFolder();
    fuzzing::KeldorInput input = fuzzing::SplitKeldorInput(data, size);
    fuzzing::WriteScratchFile("IN.DOC", input.file, input.fileSize);
    ResetKeldor();
    std::vector<std::string> arguments = {"IN.DOC", "OUT.DOC"};
    if (!input.letters.empty()) arguments.push_back(input.letters);
    platform::RunProgram(arguments, platform::ConsoleKind::TextScreen, RunKeldor);
    return 0;
}
