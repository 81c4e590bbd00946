// What the rooms of the POSIX layer share, and WASI's rooms with them;
// nothing outside platform/posix and platform/wasi includes it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/host_io.h"

namespace platform::host {

// ---- The console and errors (console.cpp) ----

// The handle the console writes to.
inline int ConsoleHandle(ConsoleKind console) { return console == ConsoleKind::TextScreen ? 2 : 1; }

enum class Operation { Read, Write, Other };

// The DOS error number of a failed host call.
int DosErrorFor(int hostError, Operation operation);
// Writes all of text to a handle; false with errno set when it cannot.
bool WriteAll(int handle, const void* bytes, std::size_t count);

// ---- Files (file_io.cpp) ----

FileKind KindOf(mode_t mode);
FileIdentity IdentityOf(const struct stat& info);

// ---- Names and folders (folders.cpp) ----

// The programs never change their working folder, so it is asked for once.
const std::string& WorkingDirectory();
// Takes the drive off a DOS name; false for a drive other than C:.
bool TakeDrive(std::string_view& name);
// The working folder with every component written as its short name:
// \HOME\ANN\MYDOCU~1, or \ at the root.
std::string ShortFormOfWorkingDirectory();

}  // namespace platform::host
