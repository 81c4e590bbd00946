// The primitives each host gives the rooms that every host shares (the run
// and its console in run.cpp; opening, creating and the windows of open files
// in open_files.cpp; names, the search and attributes in names.cpp). Each is
// declared here once and implemented once per host, in platform/posix/ or
// platform/windows/; the hosts call nothing of the shared rooms. Nothing
// outside platform/ includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::host {

#ifdef _WIN32
using NativeHandle = void*;
using HostPath = std::wstring;
#else
using NativeHandle = int;
using HostPath = std::string;
#endif

// ---- The run ----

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
// Whether the console's handle is a terminal.
bool IsTerminal(ConsoleKind console);
// Forgets what an earlier run learnt of the host's folders.
void ResetPaths();

// ---- Folders and their entries ----

constexpr std::uint8_t kEntryRegular = 1;
constexpr std::uint8_t kEntryDirectory = 2;
constexpr std::uint8_t kEntryAskHost = 4;  // a link, or of a type the listing does not tell
constexpr std::uint8_t kEntryHidden = 8;   // hidden by the host's own rule

// An entry of a host folder: its host name, its short name, and what the
// folder's listing says it is.
struct HostEntry {
    std::string hostName;
    std::string shortName;
    std::uint8_t flags = 0;
};

// Where the walk of a DOS folder part begins: takes its drive off, and for
// a name from the root the separator behind it, and gives the host folder
// that the rest of its components start from; false for a drive that does
// not exist.
bool StartWalk(std::string_view& folders, bool slashSeparates, HostPath& folder);
// The entry a DOS component names in a host folder: its exact host spelling,
// then the entry whose short name it is, then the first in byte order of
// those equal to it but for case. Reads the folder once a run at most.
bool FindEntry(const HostPath& folder, std::string_view component, HostEntry& found);
// Reads a folder's listing unless the run has it; false when it cannot be read.
bool ReadFolder(const HostPath& folder);
// The entries of a folder in the order of their short names (names that
// share one in the byte order of their host names): the one at position,
// which then moves on; false past the last.
bool NextEntry(const HostPath& folder, std::size_t& position, HostEntry& found);
// A folder the run has changed: its listing is read again when needed.
void ForgetFolder(const HostPath& folder);
HostPath JoinHostPath(const HostPath& folder, std::string_view entry);
// What an entry the listing could not tell leads to, links followed:
// kEntryRegular, kEntryDirectory, or 0 for anything else or nothing.
std::uint8_t KindThroughLinks(const HostPath& path);
// A host folder given in today's terms (a host path, not a DOS name), as
// the host's calls take it; false when it is no folder.
bool HostFolderOf(std::string_view text, HostPath& folder);
// A host path as text (UTF-8), and back.
std::string TextOf(const HostPath& path);
HostPath PathOf(std::string_view text);
// The DOS attribute bits of what a path names; 0 or kFileNotFound.
int AttributesOf(const HostPath& path, std::uint16_t& attributes);

// ---- Drives ----

// Whether the drive a DOS name gives (or the current drive, when it gives
// none) exists.
bool NamesExistingDrive(std::string_view dosName);
// The bytes available to the user on the file system that holds a folder.
std::int64_t FreeSpaceOf(const HostPath& folder);

// ---- Files ----

// What a file is, however it was named: two opens of one file have the same.
struct FileIdentity {
    std::uint64_t volume = 0;
    std::uint64_t object = 0;
    bool operator==(const FileIdentity&) const = default;
};

enum class FileKind : std::uint8_t { Regular, Directory, Pipe, Socket, Device, Other };

// A file the host has opened, and what the open learnt of it.
struct OpenedFile {
    int id = -1;  // the ByteFile's handle: unique among the run's open files
    NativeHandle native{};
    FileIdentity identity;
    std::uint64_t size = 0;  // when it was opened
    // The bytes its volume holds for it: fewer than size where it is
    // sparse; size where the host does not tell.
    std::uint64_t held = 0;
    FileKind kind = FileKind::Other;
};

enum class Access {
    Read,      // read-only
    Write,     // an existing file for writing, never cut, held for the run alone
    Identify,  // only to be told apart from other files: folders too
};

// Opens what a path names without waiting on it (a FIFO without its other
// end); 0 or the DOS error number. A file opened for writing is held
// against every other run that would write it (5 when one already does).
int OpenNative(const HostPath& path, Access access, OpenedFile& opened);
// Whether standard output or standard error is this file.
bool IsStandardHandle(const FileIdentity& identity);

// The file primitives; each returns 0 or the DOS error number.
// Reads up to count bytes at a position; fewer only at the end of the file.
int ReadNativeAt(NativeHandle file, std::uint8_t* into, std::size_t count, std::uint64_t position, std::size_t& got);
// Writes all of the bytes at a position; position ends at the first byte
// not stored.
int WriteNativeAt(NativeHandle file, const std::uint8_t* bytes, std::size_t count, std::uint64_t& position);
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

// ---- A new file put in place whole ----

// A new file is written under no name that the programs see, beside where
// it goes, and put there only once it is whole: a run that stops on the way
// leaves the file it would have replaced as it was, and no new file.
struct StagedFile {
    HostPath target;     // where it goes: the file it replaces, a link's target for a link
    HostPath name;       // its own name while it has one; empty while it has none
    bool replaces = false;
    NativeHandle old{};  // the file it replaces, held (and locked) until then
};

// Makes the new file for target, beside it; old is the file there, held open
// for writing, or null when there is none. The new file takes old's
// permissions, or a new file's, and holds old from then on; 0 or the DOS
// error number, with old still the caller's.
int StageFile(const HostPath& target, const OpenedFile* old, OpenedFile& made, StagedFile& staged);
// Puts the whole file in place, over the file it replaces or under its
// name, and closes both; 0 or the DOS error number, with the new file gone.
int PutStagedInPlace(StagedFile& staged, NativeHandle made);
// Drops a new file that is not to be put in place, and closes the file it
// would have replaced, as it was.
void DropStaged(StagedFile& staged, NativeHandle made);

}  // namespace platform::host
