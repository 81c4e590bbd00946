/*
 * Hands the arguments, without the program's name, to RunTambril on standard output.
 */
#include <string>
#include <vector>

#include "inspector/tambril.h"

int main(int argc, char** argv) {
    return platform::RunProgram(std::vector<std::string>(argv + 1, argv + argc),
                                platform::ConsoleKind::StandardOutput, RunTambril);
}
