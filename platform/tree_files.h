// Host files as wpcheck reads them: regular files opened read-only and read
// at any offset, standard input and lists of paths read in order, and
// scratch files of the run's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::tree {

struct HostFile {
    std::intptr_t handle = -1;  // a descriptor, or a Windows handle
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // when it was last written: seconds from 1970 in UTC
};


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
// The free space of the file system the scratch files go on, in bytes; 0
// where there is none, or it cannot be told.
std::uint64_t ScratchFreeSpace();
// All of count bytes at an offset of a scratch file; false when the host
// will not take them.
bool WriteFileAt(const HostFile& file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count);

// Gives the calling thread a table of open files of its own, a copy of the
// one it shared: what it opens and closes from then on is in its table
// alone, and the host does not lock one table for every thread's opening
// and closing. A file open elsewhere at that moment stays open in the copy
// until the thread ends, so it is called before the thread's spawner opens
// any more. False where the host has no such thing; nothing changes then.
bool TakeOwnOpenFiles();

// A list of paths, read from its start to its end in order: a file, a FIFO,
// or standard input for "-"; false with error set when it cannot be opened.
bool OpenList(const std::string& path, HostFile& file, std::string& error);
// Up to count bytes more of the list; 0 at its end, or on a failure, with
// error set.
std::size_t ReadList(HostFile& list, std::uint8_t* into, std::size_t count, std::string& error);

}  // namespace platform::tree
