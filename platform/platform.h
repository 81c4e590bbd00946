// The host's stand-ins for the DOS and PC BIOS services that the three
// programs were written against. Nothing else in the project calls the host.
//
// DOS names reach the host as follows. On POSIX hosts drive C: is the host
// root and the only drive; on Windows the drives are the host's own, each
// with its current folder. "\" separates components (and "/" too for
// opening, creating, sizing and free space); each component is found by its
// host spelling, by its short name (long host names have short names such
// as LETTER~1.WP5: on Windows the volume's own where it keeps them), or
// without regard to the case of a to z.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// ---- The run ---------------------------------------------------------------

enum class ConsoleKind {
    StandardOutput,  // buffered standard output
    TextScreen,      // KELDOR's screen: standard error, which a redirection of
                     // standard output does not capture
};

using ProgramBody = void (*)();

// Thrown by EndRun and caught by RunProgram, so that a test or fuzz harness
// can run a program in-process and see how its run ended.
struct RunEnded {
    int exitCode;
};

// Takes the command tail, runs the body and returns the run's exit code.
// Whatever way the run ends, the console is flushed and every file the run
// left open is closed.
int RunProgram(const std::vector<std::string>& hostArguments, ConsoleKind console,
               ProgramBody body);

// The words the host started the program with, from argv[1] on; on Windows
// they are taken from the host's own command line, in UTF-8.
std::vector<std::string> CommandWords(int argc, char** argv);

// The one way a run ends.
[[noreturn]] void EndRun(int exitCode);

// ---- Command tail ----------------------------------------------------------

// Words of the command tail, split at every run of characters of code 0 to 32.
int ArgumentCount();
// Argument n, counted from 1, cut at 255 characters; empty beyond the count.
std::string Argument(int n);

// ---- Console ---------------------------------------------------------------

ConsoleKind CurrentConsole();

// Guarded: a failed write ends the run with the run-time I/O error report.
void WriteConsole(std::string_view text);
// Guarded; done before a pause and at every end of the run.
void FlushConsole();
// A companion's message, on standard error at once, after what the console
// holds so far; a message that cannot be written is lost, as on any host.
void WriteMessage(std::string_view text);

// ---- Files -----------------------------------------------------------------

// A file opened with a record size of one byte.
struct ByteFile {
    int handle = -1;
    std::string name;            // as the program gave it, for error reports
    std::uint64_t position = 0;  // where the next read or write happens
};

// Regular files only; false for anything that cannot be opened for reading
// and for a DOS device name.
bool OpenExistingFile(std::string_view dosName, ByteFile& file);
// A new, empty file for writing under the name: it replaces an existing
// file (matched without regard to case, which it holds for the run alone)
// or takes the name as spelled, but only when CloseFile closes it whole.
// Until then it is a file of its own beside the name, and a run that ends
// any other way leaves the existing file as it was and no new one. A device
// is written as it is. False for a directory, a FIFO, a socket, a missing
// folder, a hidden entry, a DOS device name, the run's console, a file
// another run holds, a file the run holds open, and a folder where no new
// file can be made.
bool CreateNewFile(std::string_view dosName, ByteFile& file);

// The guarded file operations: a failure ends the run with the run-time I/O
// error report, carrying the DOS error number as exit code.
void CloseFile(ByteFile& file);
// DOS positions are unsigned 32-bit: positioning behind the end is allowed,
// and only the read that follows fails.
void SeekFile(ByteFile& file, std::uint32_t position);
std::uint64_t FileSize(ByteFile& file);
// The bytes of the file its drive holds: no more than its size, and fewer
// where it is sparse.
std::uint64_t FileSpaceHeld(ByteFile& file);
// Reads exactly count bytes; fewer is error 100.
void ReadBlock(ByteFile& file, std::uint8_t* buffer, std::size_t count);
// Reads up to count bytes and tells how many came; a short read is no error.
std::size_t ReadBlockCounted(ByteFile& file, std::uint8_t* buffer, std::size_t count);
// Writes exactly count bytes; fewer is error 101.
void WriteBlock(ByteFile& file, const std::uint8_t* buffer, std::size_t count);
// Copies the rest of one file, from its position to its end, onto the other
// at its position, and tells how many bytes it copied: the bytes of a loop of
// counted reads and writes, moved in pieces of the layer's choosing (holes
// stay holes). Guarded as those reads and writes are.
std::uint64_t CopyRestOfFile(ByteFile& from, ByteFile& to);
// Ends the run as a block read at the current position that brought too few
// bytes, for a read that is known not to be satisfiable.
[[noreturn]] void FailShortRead(ByteFile& file);

// ---- Drives ----------------------------------------------------------------

// Drive 0 is the current drive, 1 is A:, 3 is C:. The result always begins with
// the drive ("C:\HOME\ANN" or "C:\"); a drive that does not exist is at its root.
std::string CurrentDirectory(int drive);
// Free bytes on the drive that would hold the name; -1 when the drive does not exist.
std::int64_t FreeSpace(std::string_view dosName);
// True when both names exist and are the same file, however spelled or linked;
// the first is held open while the second is looked at, so that a name that
// leads to it only then (/dev/fd/N) counts too.
bool IsSameFile(std::string_view dosNameA, std::string_view dosNameB);

// ---- Directory search and attributes -------------------------------------

// DOS result codes the programs act on.
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoMoreFiles = 18;

constexpr std::uint16_t kAttributeReadOnly = 0x01;
constexpr std::uint16_t kAttributeHidden = 0x02;
constexpr std::uint16_t kAttributeDirectory = 0x10;
constexpr std::uint16_t kAttributeArchive = 0x20;

struct SearchRecord {
    std::string name;     // the entry found: its short name, no directory
    std::string folder;   // the layer's: where the search looks
    std::string pattern;
    std::size_t next = 0;
};

// Find first and find next with attribute mask 1: ordinary files, not
// hidden, by their short names in the order of those names. The folder is
// read once a run, so what the run writes between two steps cannot disturb
// the search. Result 0 or a DOS code.
int FindFirstFile(std::string_view pattern, SearchRecord& search);
int FindNextFile(SearchRecord& search);
// Attributes of a file or directory; result 0 or a DOS code (attributes 0 then).
int QueryAttributes(std::string_view dosName, std::uint16_t& attributes);

// ---- Folders as the programs see them ---------------------------------------

struct DosFolderEntry {
    std::string shortName;  // the DOS name the programs know it by
    std::string hostName;
    bool directory = false;
    bool regular = false;
    bool hidden = false;     // hidden by the host's rule: a name that begins with "." on POSIX
};

// Every entry of a host folder to take, one at a time, in the order of their
// short names (names that share one in the byte order of their host names);
// false when the folder cannot be read.
bool ListHostFolder(std::string_view hostPath, const std::function<void(const DosFolderEntry&)>& take);

// ---- Time and memory -------------------------------------------------------

void Pause(int milliseconds);
// Whether a person may be watching the console: it is a terminal. A pause
// that gives a reader time to see a message is kept for one.
bool ConsoleIsWatched();
// Non-throwing: null when the memory cannot be had in one piece.
void* TryAllocate(std::size_t bytes);
void Release(void* block);

// ---- DOS name rules (pure) -------------------------------------------------

// 1 to 8 characters, optionally "." and 1 to 3 more; none of code 0 to 32 or
// of " * + , / : ; < = > ? [ \ ] |.
bool IsValidDosName(std::string_view name);
// The DOS wildcard match of a name against one pattern component.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);
// The upper-cased copy (a to z only) that DOS keeps names in.
std::string UpperCaseDos(std::string_view text);

}  // namespace platform
