#include <string>
#include <vector>

#include "dosdir/dosdir.h"

// Host names may hold blanks, so dosdir takes its words as the host gives
// them, not split again as a DOS command tail.
int main(int argc, char** argv) {
    ResetDosdir();
    Dosdir.Words = platform::CommandWords(argc, argv);
    return platform::RunProgram({}, platform::ConsoleKind::StandardOutput, RunDosdir);
}
