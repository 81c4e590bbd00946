// Host files and folders by their host paths, for the companions that work
// in today's terms (wpcheck): no DOS names, no drives, no short names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/name_pieces.h"

namespace platform::tree {

enum class PathKind {
    Missing,
    File,
    Folder,
    Dangling,  // a symbolic link that leads nowhere
    Other,     // a FIFO, a socket, a device
};

struct PathInfo {
    PathKind kind = PathKind::Missing;
    std::uint64_t device = 0;  // the file system that holds it
    std::uint64_t object = 0;  // which file of it
    std::string error;         // why it could not be looked at
    bool hidden = false;       // Windows' attributes; never set on POSIX hosts
    bool system = false;
};

// Follows symbolic links.
PathInfo LookAt(const std::string& path);

struct TreeEntry {
    std::string name;
    PathKind kind = PathKind::Other;  // what a link leads to
    bool link = false;                // a symbolic link, or on Windows any reparse point (junctions too)
    std::uint64_t device = 0;
    bool hidden = false;              // Windows' attributes; never set on POSIX hosts
    bool system = false;
};

// A folder's path and an entry's name, joined by the host's separator.
std::string JoinPath(const std::string& folder, const std::string& name);

// A folder's entries, as small as a walk of a folder of a million names
// wants them: the names one after another in pieces that never move, and
// twelve bytes an entry beside them.
struct FolderListing {
    struct Item {
        std::uint32_t at = 0;      // where the name lies among names
        std::uint8_t kind = 0;     // a PathKind
        std::uint8_t flags = 0;    // link, hidden, system
        std::uint32_t device = 0;  // 0 for the folder's own, else 1 + its index in devices
    };
    NamePieces names;
    std::deque<Item> items;
    std::vector<std::uint64_t> devices;  // of the entries on other file systems
    std::uint64_t device = 0;            // the folder's
};

std::size_t EntryCount(const FolderListing& listing);
TreeEntry EntryAt(const FolderListing& listing, std::size_t index);

// Every entry of a folder but "." and "..", sorted by name (bytes); false
// with error set when it cannot be read.
bool ListFolder(const std::string& path, FolderListing& listing, std::string& error);

// What each host gives for it: the folder's file system, then its entries
// one by one, in the host's order, each with its name apart (facts.name is
// left empty).
using TakeEntry = std::function<void(std::string_view name, const TreeEntry& facts)>;
bool ReadFolderEntries(const std::string& path, std::uint64_t& device, const TakeEntry& take, std::string& error);

struct HostFile {
    std::intptr_t handle = -1;  // a descriptor, or a Windows handle
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // when it was last written: seconds from 1970 in UTC
};

// A path made whole from the working folder, as the host would take it.
std::string AbsolutePath(const std::string& path);

// Read-only, regular files only; never changes the file.
bool OpenForReading(const std::string& path, HostFile& file, std::string& error);
// Standard input as a file to read at any offset: itself where it is a
// file, else its bytes, read to their end, in a scratch file.
bool OpenStandardInput(HostFile& file, std::string& error);
// The bytes of a stream, read to its end, in a new scratch file.
bool SpoolToScratch(HostFile& stream, HostFile& file, std::string& error);
// Up to count bytes at an offset: fewer at the end of the file, or where
// the host fails to read them, which error then says (and is left as it
// is otherwise): a read that fails is never taken for the file's end.
std::size_t ReadFileAt(const HostFile& file, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                       std::string& error);
void Close(HostFile& file);

// A file of the run's own for bytes that do not fit in memory, made empty
// where the host keeps temporary files and never seen by anyone else: gone
// from its folder at once (POSIX) or when closed (Windows).
bool OpenScratch(HostFile& file, std::string& error);
// All of count bytes at an offset of a scratch file; false when the host
// will not take them.
bool WriteFileAt(const HostFile& file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);

// A shared library of the host's, loaded when a feature needs it rather than
// at every start; null with error set when it cannot be.
void* OpenLibrary(const char* name, std::string& error);
// One of its functions by name; null where it has none.
void* LibraryFunction(void* library, const char* name);

// Fixity hashes of a whole file, as archivists keep them: "md5", "sha1",
// "sha256", "sha512".
bool IsHashName(std::string_view name);
// Whether the host has the hashes at all (WASI has none).
bool ComputesHashes();
// Up to count bytes at an offset of what is hashed; fewer only at its end or
// on a failure.
using ReadBytesAt = std::function<std::size_t(std::uint64_t offset, std::uint8_t* into, std::size_t count)>;
// Reads size bytes from the start once and gives each digest asked for, in
// lower-case hexadecimal, in the order of names; false with error set when
// they could not be read whole.
bool HashBytes(std::uint64_t size, const ReadBytesAt& read, const std::vector<std::string>& names,
               std::vector<std::string>& digests, std::string& error);
bool HashFile(const HostFile& file, const std::vector<std::string>& names, std::vector<std::string>& digests,
              std::string& error);

// A list of paths, read from its start to its end in order: a file, a FIFO,
// or standard input for "-"; false with error set when it cannot be opened.
bool OpenList(const std::string& path, HostFile& file, std::string& error);
// Up to count bytes more of the list; 0 at its end, or on a failure, with
// error set.
std::size_t ReadList(HostFile& list, std::uint8_t* into, std::size_t count, std::string& error);

enum class Stream { Output, Error };
// The streams take bytes as they are: on Windows no line end becomes CR LF,
// whoever writes them (the command line's library too).
void PrepareStreams();
bool IsTerminal(Stream stream);
// Writes all of text; false when the stream will take no more.
bool Write(Stream stream, std::string_view text);
// Milliseconds from a fixed moment, never set back.
std::uint64_t MonotonicMilliseconds();
// Whether a file may be put in place at a path: nothing is there, or a
// regular file that is not the one to keep (the same device and object);
// false with error set. Nothing is opened that could make the run wait.
bool MayReplace(const std::string& path, const PathInfo& keep, std::string& error);
// Puts a file holding text in place at a path, whole or not at all: it is
// written beside it first, then renamed over it, once MayReplace says it
// may be; false with error set.
bool WriteWhole(const std::string& path, std::string_view text, const PathInfo& keep, std::string& error);

// Where nothing unwinds (WASI), a throw ends the process. A program may
// give the exit code of what it would have caught, once it has said what
// it would have said, or -1 for what it does not know. Hosts that unwind
// never call it.
using LastWords = int (*)(void* thrown, const std::type_info& type);
void SetLastWords(LastWords words);

}  // namespace platform::tree
