/*
 * Starts the printer resource lister as a console program; RunProgram's result becomes the exit
 * status.
 */
#include <string>
#include <vector>

#include "volugant/volugant.h"

int main(int argc, char** argv) {
    return platform::RunProgram(platform::CommandWords(argc, argv),
                                platform::ConsoleKind::StandardOutput, RunVolugant);
}
