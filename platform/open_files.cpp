// Open files and the windows they read and write through: the same on every
// host, over each host's primitives.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/host_io.h"
#include "platform/rooms.h"

namespace platform {
namespace {

// A file read goes through windows of its bytes, and a file written gathers
// what is written in one, so that the programs' reads and writes of blocks,
// packets and 35000-byte chunks cost few host calls. Windows are aligned to
// file offsets, so that a chain walked backwards finds its blocks in them as
// well as one walked forwards; a transfer larger than a window goes straight
// through. The programs read only the files they open for reading.
constexpr std::size_t kWindowSize = 32768;
// The text behind a prefix is moved in pieces of this size, straight
// between the file and the piece, without a window.
constexpr std::size_t kBulkPiece = 262144;

std::uint64_t WindowStartFor(std::uint64_t position) { return position - position % kWindowSize; }

// A file read keeps a few windows, the one used longest ago
// refilled first, so that a chain that jumps between places finds each of
// them in a window of its own. A read far from every window takes a small
// piece only: a chain in no order at all would refill a whole window for
// every block it names.
constexpr std::size_t kReadWindows = 4;
constexpr std::size_t kPieceAlign = 512;
constexpr std::size_t kPieceSize = 1024;
// Once the small pieces read from a file add up to its size, the reads go
// in no order, and the file is read whole, once, and kept for the rest of
// them: a host call for every block costs more than the bytes. Memory stays
// within what was read already, and within this.
constexpr std::uint64_t kMostHeld = std::uint64_t{64} << 20;
constexpr std::size_t kNoWindow = kReadWindows + 1;

struct ReadWindow {
    std::unique_ptr<std::uint8_t[]> bytes;  // kWindowSize, made when first filled
    std::uint64_t start = 0;
    std::size_t length = 0;
    std::uint64_t used = 0;  // when it was last read from
};

struct OpenFile {
    host::OpenedFile host;
    bool writing = false;
    // A new file that is put in place under its name only when it is closed.
    bool staged = false;
    host::StagedFile staging;
    std::unique_ptr<std::uint8_t[]> window;  // of a file written
    std::uint64_t windowStart = 0;  // file position of the window's first byte
    std::size_t windowLength = 0;   // bytes gathered to write
    // Written to regular files: windows of zeros are left as holes, as the
    // holes of the input they come from are. The file is made as long as
    // what was written when it is closed.
    std::uint64_t writtenEnd = 0;   // the end of the last window written or left as a hole
    std::uint64_t storedEnd = 0;    // the end of the last window the host stored
    std::uint64_t failedAt = 0;     // where the last failed write stopped
    std::array<ReadWindow, kReadWindows> reads;  // of a file read
    std::uint64_t readClock = 0;
    std::uint64_t pieceBytes = 0;  // read in small pieces
    ReadWindow held;               // the whole file, once held
    bool holdTried = false;
    // The window read from last (kReadWindows for the held file): most
    // reads are of a block or a packet in it.
    std::size_t lastRead = kNoWindow;
};

std::vector<OpenFile> openFiles;

// A file's window, made when it is first read or written through, so that
// a file opened only to be sized costs none.
std::uint8_t* WindowOf(OpenFile& open) {
    if (!open.window) open.window = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowSize);
    return open.window.get();
}

std::string Where(std::string_view what, const ByteFile& file, std::uint64_t offset) {
    std::string where(what);
    where.append(" of ").append(file.name).append(" offset ").append(std::to_string(offset));
    return where;
}

OpenFile& OpenFileOf(const ByteFile& file) {
    for (OpenFile& open : openFiles) {
        if (open.host.id == file.handle) return open;
    }
    // Every ByteFile the programs hold open came through Adopt.
    std::abort();
}

void Forget(int id) {
    auto found = std::find_if(openFiles.begin(), openFiles.end(),
                              [id](const OpenFile& open) { return open.host.id == id; });
    if (found != openFiles.end()) openFiles.erase(found);
}

bool IsAllZero(const std::uint8_t* bytes, std::size_t count) {
    return count > 0 && bytes[0] == 0 && std::memcmp(bytes, bytes + 1, count - 1) == 0;
}

// Stores bytes at a position of a regular file, or leaves them as a hole
// when they are all zeros and may be; 0 or the DOS error number, with
// failedAt at the first byte not stored.
int StoreAt(OpenFile& open, const std::uint8_t* bytes, std::size_t length, std::uint64_t start, bool mayLeaveHole) {
    if (!(mayLeaveHole && IsAllZero(bytes, length))) {
        std::uint64_t reached = start;
        if (int code = host::WriteNativeAt(open.host.native, bytes, length, reached); code != 0) {
            open.failedAt = reached;
            return code;
        }
        open.storedEnd = std::max(open.storedEnd, start + length);
    }
    open.writtenEnd = std::max(open.writtenEnd, start + length);
    return 0;
}

// Writes out what a file has gathered; 0 or the DOS error number. The
// window is emptied either way, so that nothing is written twice.
int WriteOutWindow(OpenFile& open) {
    std::size_t length = open.windowLength;
    std::uint64_t start = open.windowStart;
    open.windowStart += length;
    open.windowLength = 0;
    if (length == 0) return 0;
    if (open.host.kind != host::FileKind::Regular) return host::WriteInOrder(open.host.native, open.window.get(), length);
    return StoreAt(open, open.window.get(), length, start, length == kWindowSize);
}

// Holes left at the end of what was written make the file as long as that.
int CloseOutHoles(OpenFile& open) {
    if (open.host.kind != host::FileKind::Regular || open.writtenEnd <= open.storedEnd) return 0;
    open.storedEnd = open.writtenEnd;
    return host::SetLength(open.host.native, open.writtenEnd);
}

// The report names the first byte the host did not store.
void FlushWindow(OpenFile& open, const ByteFile& file) {
    open.failedAt = open.windowStart;
    if (int code = WriteOutWindow(open); code != 0) FailOperation(code, Where("write", file, open.failedAt));
}

// Reads at a position, as many bytes as there are up to count.
std::size_t ReadThrough(OpenFile& open, const ByteFile& file, std::uint8_t* into, std::size_t count, std::uint64_t position) {
    std::size_t got = 0;
    if (int code = host::ReadNativeAt(open.host.native, into, count, position, got); code != 0) {
        FailOperation(code, Where("read", file, file.position));
    }
    return got;
}

OpenFile& Adopt(const host::OpenedFile& opened, std::string_view dosName, ByteFile& file, bool writing) {
    file.handle = opened.id;
    file.name = std::string(dosName);
    file.position = 0;
    OpenFile open;
    open.host = opened;
    open.writing = writing;
    openFiles.push_back(std::move(open));
    return openFiles.back();
}

bool IsOpenFile(const host::FileIdentity& identity) {
    return std::any_of(openFiles.begin(), openFiles.end(),
                       [&](const OpenFile& open) { return open.host.identity == identity; });
}

}  // namespace

void CloseAllFiles() {
    for (OpenFile& open : openFiles) {
        // A run that ends before its new file is closed leaves none.
        if (open.staged) {
            host::DropStaged(open.staging, open.host.native);
            continue;
        }
        if (open.writing) {
            WriteOutWindow(open);
            CloseOutHoles(open);
        }
        host::CloseNative(open.host.native);
    }
    openFiles.clear();
}

bool OpenExistingFile(std::string_view dosName, ByteFile& file) {
    Resolved where = Resolve(dosName, true);
    if (where.code != 0) return false;
    host::OpenedFile opened;
    if (host::OpenNative(where.path, host::Access::Read, opened) != 0) return false;
    // Regular files only: a folder, a FIFO or a device is no document.
    if (opened.kind != host::FileKind::Regular) {
        host::CloseNative(opened.native);
        return false;
    }
    Adopt(opened, dosName, file, false);
    return true;
}

bool CreateNewFile(std::string_view dosName, ByteFile& file) {
    Resolved where = Resolve(dosName, true);
    if (where.code != 0 && where.code != kFileNotFound) return false;
    // DOS refused to make a file over a hidden one, and a device's name
    // names no file.
    if (where.device || (where.code == 0 && where.hidden)) return false;
    // A file already there is opened for writing, never cut, and without
    // waiting for a reader, so that what the name leads to is known first:
    // a folder, a FIFO or a socket is refused, and so is a file the run
    // holds open or writes its console to, whatever name led to it
    // (/dev/fd/N, /dev/stderr among them). It is held until the new file
    // replaces it.
    host::OpenedFile there;
    bool exists = where.code == 0;
    if (exists) {
        if (host::OpenNative(where.path, host::Access::Write, there) != 0) return false;
        bool fit = (there.kind == host::FileKind::Regular || there.kind == host::FileKind::Device) &&
                   !IsOpenFile(there.identity) && !host::IsStandardHandle(there.identity);
        if (!fit) {
            host::CloseNative(there.native);
            return false;
        }
        // A device takes what is written as it comes.
        if (there.kind == host::FileKind::Device) {
            Adopt(there, dosName, file, true);
            return true;
        }
    }
    host::OpenedFile made;
    host::StagedFile staging;
    if (host::StageFile(where.path, exists ? &there : nullptr, made, staging) != 0) {
        if (exists) host::CloseNative(there.native);
        return false;
    }
    // The folder may hold a new entry now.
    host::ForgetFolder(where.directory);
    OpenFile& open = Adopt(made, dosName, file, true);
    open.staged = true;
    open.staging = std::move(staging);
    return true;
}

bool IsSameFile(std::string_view dosNameA, std::string_view dosNameB) {
    Resolved a = Resolve(dosNameA, true);
    host::OpenedFile first;
    if (a.code != 0 || host::OpenNative(a.path, host::Access::Identify, first) != 0) return false;
    // The first file is held open while the second name is looked at, so
    // that a name which leads to it only once it is open (/dev/fd/N) is
    // seen to be it.
    Resolved b = Resolve(dosNameB, true);
    host::OpenedFile second;
    bool same = false;
    if (b.code == 0 && host::OpenNative(b.path, host::Access::Identify, second) == 0) {
        same = first.identity == second.identity;
        host::CloseNative(second.native);
    }
    host::CloseNative(first.native);
    return same;
}

void CloseFile(ByteFile& file) {
    OpenFile& open = OpenFileOf(file);
    if (open.writing) {
        FlushWindow(open, file);
        if (int code = CloseOutHoles(open); code != 0) FailOperation(code, "close of " + file.name);
    }
    if (open.staged) {
        // Whole now: it takes its place, and the run forgets it either way.
        open.staged = false;
        host::StagedFile staging = std::move(open.staging);
        host::NativeHandle made = open.host.native;
        Forget(file.handle);
        file.handle = -1;
        if (int code = host::PutStagedInPlace(staging, made); code != 0) FailOperation(code, "close of " + file.name);
        return;
    }
    host::NativeHandle native = open.host.native;
    Forget(file.handle);
    file.handle = -1;
    if (int code = host::CloseNative(native); code != 0) FailOperation(code, "close of " + file.name);
}

// Reads take their position with them, so positioning asks nothing of the host.
void SeekFile(ByteFile& file, std::uint32_t position) {
    OpenFile& open = OpenFileOf(file);
    // Regular files are written at their positions; other outputs are
    // written in order, and positioned by the host.
    if (open.writing && open.host.kind != host::FileKind::Regular) {
        FlushWindow(open, file);
        if (host::MoveTo(open.host.native, position) != 0) {
            FailOperation(156, "seek of " + file.name + " to " + std::to_string(position));
        }
        open.windowStart = position;
    }
    file.position = position;
}

// The size the file had when it was opened: the programs size only files
// they read, which do not change under them.
std::uint64_t FileSize(ByteFile& file) { return OpenFileOf(file).host.size; }

std::uint64_t FileSpaceHeld(ByteFile& file) {
    const host::OpenedFile& held = OpenFileOf(file).host;
    return std::min(held.size, held.held);
}

// Reads the whole file into one piece; false when it is too large for
// that or the memory cannot be had.
bool HoldWholeFile(OpenFile& open, const ByteFile& file) {
    open.holdTried = true;
    if (open.host.size == 0 || open.host.size > kMostHeld) return false;
    auto size = static_cast<std::size_t>(open.host.size);
    open.held.bytes.reset(new (std::nothrow) std::uint8_t[size]);
    if (!open.held.bytes) return false;
    open.held.start = 0;
    open.held.length = ReadThrough(open, file, open.held.bytes.get(), size, 0);
    return true;
}

// The window of a file read that holds position, filled first when
// none does; null at the end of the file.
ReadWindow* ReadWindowFor(OpenFile& open, const ByteFile& file, std::uint64_t position) {
    if (position < open.held.length) return &open.held;
    ReadWindow* oldest = &open.reads.front();
    ReadWindow* beside = nullptr;  // a window the read goes on from, forwards or backwards
    ReadWindow* unused = nullptr;  // a window never filled
    bool first = true;             // the first read of a file fills a whole window
    for (ReadWindow& window : open.reads) {
        if (window.length > 0 && position >= window.start && position < window.start + window.length) {
            window.used = ++open.readClock;
            return &window;
        }
        if (window.used < oldest->used) oldest = &window;
        if (window.used == 0 && unused == nullptr) unused = &window;
        if (window.length == 0) continue;
        first = false;
        if (position + kWindowSize >= window.start && position < window.start + window.length + kWindowSize &&
            (beside == nullptr || window.used > beside->used)) {
            beside = &window;
        }
    }
    // A read that goes on from a window fills a window never filled while
    // there is one, so that a small file read again and again is read once,
    // and then moves that window on, so that a walk in one direction keeps to
    // one; a read far from all takes the window used longest ago, and a
    // small piece.
    bool whole = first || beside != nullptr;
    if (!whole) {
        open.pieceBytes += kPieceSize;
        if (open.pieceBytes >= open.host.size && !open.holdTried && HoldWholeFile(open, file) &&
            position < open.held.length) {
            return &open.held;
        }
    }
    ReadWindow* window = beside == nullptr ? oldest : unused != nullptr ? unused : beside;
    if (!window->bytes) window->bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kWindowSize);
    window->start = whole ? WindowStartFor(position) : position - position % kPieceAlign;
    window->length = ReadThrough(open, file, window->bytes.get(), whole ? kWindowSize : kPieceSize, window->start);
    window->used = ++open.readClock;
    if (position >= window->start + window->length) {
        window->length = 0;
        return nullptr;
    }
    return window;
}

std::size_t ReadBlockCounted(ByteFile& file, std::uint8_t* buffer, std::size_t count) {
    OpenFile& open = OpenFileOf(file);
    if (open.lastRead != kNoWindow) {
        ReadWindow& last = open.lastRead == kReadWindows ? open.held : open.reads[open.lastRead];
        if (file.position >= last.start && file.position - last.start + count <= last.length) {
            std::copy_n(last.bytes.get() + (file.position - last.start), count, buffer);
            last.used = ++open.readClock;
            file.position += count;
            return count;
        }
    }
    std::size_t total = 0;
    while (total < count) {
        std::size_t wanted = count - total;
        std::size_t got = 0;
        if (wanted >= kWindowSize) {
            got = ReadThrough(open, file, buffer + total, wanted, file.position);
        } else if (ReadWindow* window = ReadWindowFor(open, file, file.position)) {
            open.lastRead = window == &open.held ? kReadWindows : static_cast<std::size_t>(window - open.reads.data());
            std::size_t offset = static_cast<std::size_t>(file.position - window->start);
            got = std::min(wanted, window->length - offset);
            std::copy_n(window->bytes.get() + offset, got, buffer + total);
        }
        if (got == 0) break;
        total += got;
        file.position += got;
    }
    return total;
}

void ReadBlock(ByteFile& file, std::uint8_t* buffer, std::size_t count) {
    std::uint64_t start = file.position;
    if (ReadBlockCounted(file, buffer, count) < count) {
        file.position = start;
        FailShortRead(file);
    }
}

std::uint64_t CopyRestOfFile(ByteFile& from, ByteFile& to) {
    OpenFile& target = OpenFileOf(to);
    OpenFile& source = OpenFileOf(from);
    std::uint64_t start = from.position;
    std::uint64_t end = std::max(start, source.host.size);
    // A short text needs neither a large piece nor the host's map of its data.
    bool large = end - start > kBulkPiece;
    std::size_t pieceSize = large ? kBulkPiece : static_cast<std::size_t>(std::max<std::uint64_t>(end - start, 1));
    std::unique_ptr<std::uint8_t[]> piece = std::make_unique_for_overwrite<std::uint8_t[]>(pieceSize);
    std::uint64_t at = start;
    while (at < end) {
        // Only the stretches the input holds data in are read; its holes
        // become holes of a regular output, which is made long enough at
        // close. Any other output is given every byte.
        std::uint64_t dataStart = at;
        std::uint64_t dataEnd = end;
        if (target.host.kind == host::FileKind::Regular && large) host::NextDataStretch(source.host.native, at, end, dataStart, dataEnd);
        to.position += dataStart - at;
        from.position = dataStart;
        while (from.position < dataEnd) {
            std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, dataEnd - from.position));
            std::size_t got = ReadBlockCounted(from, piece.get(), wanted);
            WriteBlock(to, piece.get(), got);
            if (got < wanted) return from.position - start;  // the input ended sooner than its size said
        }
        at = std::max(dataEnd, dataStart);
    }
    // A hole at the end is kept by the file's length alone: once what comes
    // before it is stored, the file is made that long when it is closed.
    if (to.position > target.windowStart + target.windowLength) {
        FlushWindow(target, to);
        target.writtenEnd = std::max(target.writtenEnd, to.position);
    }
    return end - start;
}

void FailShortRead(ByteFile& file) { FailOperation(100, Where("read", file, file.position)); }

void WriteBlock(ByteFile& file, const std::uint8_t* buffer, std::size_t count) {
    OpenFile& open = OpenFileOf(file);
    if (count >= kWindowSize && open.host.kind == host::FileKind::Regular) {
        // A large write goes straight to the file; zeros of a whole piece
        // are left as a hole.
        FlushWindow(open, file);
        if (int code = StoreAt(open, buffer, count, file.position, true); code != 0) {
            FailOperation(code, Where("write", file, open.failedAt));
        }
        file.position += count;
        open.windowStart = file.position;
        return;
    }
    while (count > 0) {
        // The window gathers what follows on the bytes it holds, up to the
        // next window boundary of the file.
        if (file.position != open.windowStart + open.windowLength) {
            FlushWindow(open, file);
            open.windowStart = file.position;
        }
        std::size_t room = static_cast<std::size_t>(WindowStartFor(open.windowStart) + kWindowSize - open.windowStart);
        std::size_t taken = std::min(count, room - open.windowLength);
        std::copy_n(buffer, taken, WindowOf(open) + open.windowLength);
        open.windowLength += taken;
        file.position += taken;
        buffer += taken;
        count -= taken;
        if (open.windowLength == room) FlushWindow(open, file);
    }
}

}  // namespace platform
