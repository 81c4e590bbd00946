// The host's shared libraries, loaded when a feature needs them.
#pragma once

#include <string>

namespace platform::tree {

// A shared library of the host's, loaded when a feature needs it rather than
// at every start; null with error set when it cannot be.
void* OpenLibrary(const char* name, std::string& error);
// The folder the running program was started from; empty where the host
// cannot tell.
std::string ProgramFolder();
// One of its functions by name; null where it has none.
void* LibraryFunction(void* library, const char* name);
// Where no time zone is set, names the host's own, so that a library that
// converts times does not look the zone file up again on every call (The
// Sleuth Kit does, for each DOS time). Called before any thread starts.
void SettleTimeZone();

}  // namespace platform::tree
