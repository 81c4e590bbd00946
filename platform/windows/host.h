// What the rooms of the Windows layer share; nothing outside
// platform/windows includes it.
#pragma once

#include "platform/windows/host_headers.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host_io.h"

namespace platform::host {

// ---- Errors and text (run.cpp) ----

enum class Operation { Read, Write, Other };

// The DOS error number of a failed host call.
int DosErrorFor(DWORD hostError, Operation operation);
// Names cross to the host in UTF-16 and come back in UTF-8.
std::wstring Wide(std::string_view text);
std::string Narrow(std::wstring_view text);

// ---- Drives and folders (folders.cpp) ----

// Drives are numbered as DOS numbers them: 1 is A:, 3 is C:.
bool DriveExists(int drive);
int CurrentDrive();
// Takes the drive off a DOS name and tells its number (the current drive
// when the name has none).
int TakeDrive(std::string_view& name);
// A drive's current folder as a host path: "Z:\TMP\WP", or "Z:\" at its root.
std::wstring CurrentFolderOf(int drive);
// The form of a host path that the host's calls take: long paths get the
// prefix that lifts the host's limit of 260 characters.
std::wstring ForHost(const std::wstring& path);
// A drive's current folder with every component written as its short name:
// \TMP\MYDOCU~1, or \ at the root.
std::string ShortFormOfCurrentFolder(int drive);

// The identity of an open file: its volume's serial number and its index.
bool IdentityOf(HANDLE file, FileIdentity& identity);

}  // namespace platform::host
