/*
 * Runs RunKeldor on a text screen, passing the command words without argv[0].
 */
#include <string>
#include <vector>

#include "fixer/keldor.h"

int main(int argc, char** argv) {
    return platform::RunProgram(std::vector<std::string>(argv + 1, argv + argc),
                                platform::ConsoleKind::TextScreen, RunKeldor);
}
