// TAMBRIL's whole run on the fuzzer's bytes as the one matching file.
#include "fuzz/harness.h"
#include "tambril/tambril.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::EnterScratchFolder();
    fuzzing::WriteScratchFile("IN.DOC", data, size);
    ResetTambril();
    platform::RunProgram({"IN.DOC"}, platform::ConsoleKind::StandardOutput, RunTambril);
    return 0;
}
