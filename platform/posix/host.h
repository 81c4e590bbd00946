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
// Fills in what a handle just opened is; 0, or the DOS error number with the
// handle closed.
int DescribeOpened(int handle, OpenedFile& opened);

// ---- wpcheck's files put in place (host_tree.cpp) ----

// Whether the file a path names, as found, may be replaced: a regular file
// that is not the one to keep; false with error set.
bool MayReplaceFound(const struct stat& status, std::uint64_t keepDevice, std::uint64_t keepObject, std::string& error);
// Writes text to the new file beside the path (handle open on it), closes
// it and renames it over the path once MayReplace says it may; false with
// error set and the new file gone.
bool PutInPlace(int handle, const std::string& beside, const std::string& path, std::string_view text,
                std::uint64_t keepDevice, std::uint64_t keepObject, std::string& error);

// ---- Names and folders (folders.cpp) ----

// The programs never change their working folder, so it is asked for once.
const std::string& WorkingDirectory();
// Takes the drive off a DOS name; false for a drive other than C:.
bool TakeDrive(std::string_view& name);
// The working folder with every component written as its short name:
// \HOME\ANN\MYDOCU~1, or \ at the root.
std::string ShortFormOfWorkingDirectory();

}  // namespace platform::host
