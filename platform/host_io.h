// What every host's rooms give the rooms that all hosts share (the run and
// its console in run.cpp, open files and their windows in open_files.cpp),
// and what those give back. Nothing outside platform/ includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::host {

#ifdef _WIN32
using NativeHandle = void*;
#else
using NativeHandle = int;
#endif

// ---- Given by each host ----

// Gets the host ready for a run: a closed pipe or a full disk is a failed
// write, never a silent death. True when the handle the console writes to
// was open when the run began.
bool PrepareRun(ConsoleKind console);
// Writes all of the bytes to the console's handle (standard error for the
// text screen, else standard output); 0 or the DOS error number.
int WriteConsoleBytes(ConsoleKind console, const char* bytes, std::size_t count);
// Writes a report to standard error, as well as it can.
void WriteStandardError(std::string_view text);
// The DOS error number for a handle that is not open.
int ClosedHandleError();
void Sleep(int milliseconds);

// What a file is, however it was named: two opens of one file have the same.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t object = 0;
    bool operator==(const FileIdentity&) const = default;
};

// A file the host has opened, and what the open learnt of it.
struct OpenedFile {
    int id = -1;  // the ByteFile's handle: unique among the run's open files
    NativeHandle native{};
    FileIdentity identity;
    std::uint64_t size = 0;  // when it was opened
    bool regular = false;    // a disk file, read and written at positions
};

// The file primitives; each returns 0 or the DOS error number.
// Reads up to count bytes at a position; fewer only at the end of the file.
int ReadAt(NativeHandle file, std::uint8_t* into, std::size_t count, std::uint64_t position, std::size_t& got);
// Writes all of the bytes at a position; position ends at the first byte
// not stored.
int WriteAt(NativeHandle file, const std::uint8_t* bytes, std::size_t count, std::uint64_t& position);
// Writes all of the bytes where the handle stands, for outputs that are
// not disk files.
int WriteInOrder(NativeHandle file, const std::uint8_t* bytes, std::size_t count);
int MoveTo(NativeHandle file, std::uint64_t position);
int SetLength(NativeHandle file, std::uint64_t length);
int CloseNative(NativeHandle file);
// The first stretch of data at or behind at and before end; the rest of
// the file is a hole. A host that cannot tell calls it all data.
void NextDataStretch(NativeHandle file, std::uint64_t at, std::uint64_t end, std::uint64_t& dataStart,
                     std::uint64_t& dataEnd);

// ---- Given by the shared rooms ----

// Ends the run with the run-time I/O error report.
[[noreturn]] void FailOperation(int code, std::string_view location);

// Takes a file the host has opened into the run's open files.
void AdoptFile(const OpenedFile& opened, std::string_view dosName, ByteFile& file, bool writing);
// Whether a file is one the run holds open.
bool IsOpenFile(const FileIdentity& identity);
// At the end of a run, as DOS would leave them: what was written is on disk.
void CloseAllFiles();
// Forgets what an earlier run learnt of the host's folders.
void ResetPaths();

}  // namespace platform::host
