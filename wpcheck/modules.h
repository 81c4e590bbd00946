// wpcheck's own modules, loaded when a feature needs them.
#pragma once

#include <string>

namespace wpcheck {

// The module called name: beside wpcheck in a build; installed, in the
// folder installed names from wpcheck's own. Null with error set where
// neither holds one that loads.
void* OpenModule(const char* name, const char* installed, std::string& error);

}  // namespace wpcheck
