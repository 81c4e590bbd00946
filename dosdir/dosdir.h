// dosdir, the project's own companion: lists a host folder as the three
// programs see it, short names beside host names.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// The program's state, in one record.
struct DosdirState {
    std::vector<std::string> Words;  // the command line, as the host gave it
    std::string Folder;      // the host folder to list; the working folder when empty
    bool ShowHidden = false; // -a: hidden entries too
};

extern DosdirState Dosdir;

void RunDosdir();
void ResetDosdir();
