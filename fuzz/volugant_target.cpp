// VOLUGANT's whole run on the fuzzer's bytes as the printer resource file.
#include "volugant/volugant.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::EnterScratchFolder();
    fuzzing::WriteScratchFile("IN.PRS", data, size);
    ResetVolugant();
    platform::RunProgram({"IN.PRS"}, platform::ConsoleKind::StandardOutput, RunVolugant);
    return 0;
}
