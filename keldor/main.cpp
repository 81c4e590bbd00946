/*
 * Starts RunKeldor on a text screen with the command line's words.
 */
#include <string>
#include <vector>

#include "keldor/keldor.h"

int main(int argc, char** argv) {
    return platform::RunProgram(platform::CommandWords(argc, argv),
                                platform::ConsoleKind::TextScreen, RunKeldor);
}
