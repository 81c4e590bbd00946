#include <string>
#include <vector>

#include "fontlist/volugant.h"

int main(int argc, char** argv) {
    return platform::RunProgram(std::vector<std::string>(argv + 1, argv + argc),
                                platform::ConsoleKind::StandardOutput, RunVolugant);
}
