/*
 * Hands the command line's words and RunTambril to platform::RunProgram, and returns its result.
 */
#include <string>
#include <vector>

#include "tambril/tambril.h"

int main(int argc, char** argv) {
    return platform::RunProgram(platform::CommandWords(argc, argv),
                                platform::ConsoleKind::StandardOutput, RunTambril);
}
