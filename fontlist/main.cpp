/*
 * Runs RunVolugant on standard output, which shows its usage unless given exactly one word.
 */
#include <string>
#include <vector>

#include "fontlist/volugant.h"

int main(int argc, char** argv) {
    return platform::RunProgram(platform::CommandWords(argc, argv),
                                platform::ConsoleKind::StandardOutput, RunVolugant);
}
