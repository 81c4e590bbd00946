// Host files and folders by their host paths, for wpcheck.
#include "platform/tree_console.h"
#include "platform/tree_files.h"
#include "platform/tree_listing.h"
#include "platform/tree_output.h"
#include "platform/tree_paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/posix/host.h"

namespace platform::tree {
namespace {

// FIFOs, sockets and devices all come out as Other. The callers here pass the mode of a link's
// target, so a link counts as what it leads to.
PathKind KindOf(mode_t mode) {
    return S_ISREG(mode) ? PathKind::File : S_ISDIR(mode) ? PathKind::Folder : PathKind::Other;
}

int HandleOf(Stream stream) { return stream == Stream::Output ? STDOUT_FILENO : STDERR_FILENO; }

}  // namespace

// Follows symbolic links. On failure only error is set and the other fields keep their defaults.
// Device and object together identify the file, whatever name it was reached by.
PathInfo LookAt(const std::string& path) {
    PathInfo info;
    struct stat status;
    if (::stat(path.c_str(), &status) != 0) {
        info.error = std::strerror(errno);
        return info;
    }
    info.kind = KindOf(status.st_mode);
    info.device = static_cast<std::uint64_t>(status.st_dev);
    info.object = static_cast<std::uint64_t>(status.st_ino);
    return info;
}

// Keeps the root from gaining a second slash: "/" and "etc" give "/etc", while "/usr" and "lib"
// give "/usr/lib".
std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// Calls take once for each entry but "." and "..", in whatever order the host returns them. device
// is set before the first call, so take may already compare against it.
bool ReadFolderEntries(const std::string& path, std::uint64_t& device, const TakeEntry& take, std::string& error) {
    DIR* folder = ::opendir(path.c_str());
    if (folder == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    int handle = ::dirfd(folder);
    struct stat own;
    device = ::fstat(handle, &own) == 0 ? static_cast<std::uint64_t>(own.st_dev) : 0;
    while (dirent* found = ::readdir(folder)) {
        // This view points into readdir's own storage, which the next readdir may overwrite; take
        // has to copy a name it wants to keep.
        std::string_view name = found->d_name;
        if (name == "." || name == "..") continue;
        TreeEntry entry;
        entry.device = device;
        // A regular file needs no look of its own: it is on the folder's
        // file system. Folders may be mount points; links lead anywhere.
        if (found->d_type == DT_REG) {
            entry.kind = PathKind::File;
            take(name, entry);
            continue;
        }
        struct stat status;
        // Looks at the entry itself first, since following at once would hide that it is a link.
        // File systems that report no d_type bring their regular files through here too.
        if (::fstatat(handle, found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
            entry.kind = PathKind::Missing;  // gone since the folder was read
            take(name, entry);
            continue;
        }
        entry.link = S_ISLNK(status.st_mode);
        // The second look follows the link and overwrites status, so the kind and device below are
        // those of the target, while entry.link still records that a link was met.
        if (entry.link && ::fstatat(handle, found->d_name, &status, 0) != 0) {
            entry.kind = PathKind::Dangling;
        } else {
            entry.kind = KindOf(status.st_mode);
        }
        entry.device = static_cast<std::uint64_t>(status.st_dev);
        take(name, entry);
    }
    ::closedir(folder);
    return true;
}

bool OpenForReading(const std::string& path, HostFile& file, std::string& error) {
    // Non-blocking, so that a FIFO met on the way cannot hold the run.
    int handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) {
        error = std::strerror(errno);
        return false;
    }
    struct stat status;
    // Asks the open handle rather than the path, so the check and the size belong to the very file
    // that will be read, even if the path is given to another meanwhile.
    if (::fstat(handle, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "not a regular file";
        ::close(handle);
        return false;
    }
    file.handle = handle;
    file.size = static_cast<std::uint64_t>(status.st_size);
    file.modified = static_cast<std::int64_t>(status.st_mtime);
    return true;
}

// Works on the text alone: in /work, "./a/b" becomes "/work/a/b" and "." becomes "/work", but ".."
// and links stay as written. When the working folder cannot be found, the path comes back
// unchanged.
std::string AbsolutePath(const std::string& path) {
    if (path.starts_with('/')) return path;
    std::string folder(4096, '\0');
    // ERANGE means the buffer is too small, so it doubles, from 4096 to 8192 and so on; other
    // errors end the search.
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return path;
        folder.resize(folder.size() * 2);
    }
    // Cuts off the zero bytes after the terminator, which would otherwise stay in the string and
    // end up in the middle of the joined path.
    folder.resize(std::strlen(folder.c_str()));
    std::string_view rest = path;
    while (rest.starts_with("./")) rest.remove_prefix(2);
    if (rest == ".") rest = {};
    if (rest.empty()) return folder;
    return JoinPath(folder, std::string(rest));
}

// Loops because pread may return less than asked. A count below the one asked for means the end of
// the file or a failure; only a failure writes to error, which is not cleared here, so the caller
// should pass it empty.
std::size_t ReadFileAt(const HostFile& file, std::uint64_t offset, std::uint8_t* into, std::size_t count,
                       std::string& error) {
    std::size_t total = 0;
    while (total < count) {
        ssize_t got = ::pread(static_cast<int>(file.handle), into + total, count - total, static_cast<off_t>(offset + total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = std::strerror(errno);
        if (got <= 0) break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

bool WriteFileAt(const HostFile& file, std::uint64_t offset, const std::uint8_t* bytes, std::size_t count) {
    std::size_t total = 0;
    while (total < count) {
        ssize_t put = ::pwrite(static_cast<int>(file.handle), bytes + total, count - total, static_cast<off_t>(offset + total));
        if (put < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as a failure, or the loop could run forever. Some
        // of the bytes may already be in the file when this returns false.
        if (put <= 0) return false;
        total += static_cast<std::size_t>(put);
    }
    return true;
}

void Close(HostFile& file) {
    if (file.handle >= 0) ::close(static_cast<int>(file.handle));
    // Makes a second Close of the same object do nothing. Copies of a HostFile share the handle,
    // so only one of them may be closed.
    file.handle = -1;
}

// A single read from the current position, which also works on pipes. It may return fewer bytes
// than asked before the end; 0 means the end, or a failure when error was set.
std::size_t ReadList(HostFile& list, std::uint8_t* into, std::size_t count, std::string& error) {
    for (;;) {
        ssize_t got = ::read(static_cast<int>(list.handle), into, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno == EINTR) continue;
        error = std::strerror(errno);
        return 0;
    }
}

void PrepareStreams() {}

bool IsTerminal(Stream stream) { return ::isatty(HandleOf(stream)) == 1; }

bool Write(Stream stream, std::string_view text) { return host::WriteAll(HandleOf(stream), text.data(), text.size()); }

// Standard input as a file: read in place where it is one, else spooled to
// a scratch file (a pipe), so that it can be read at any offset.
bool OpenStandardInput(HostFile& file, std::string& error) {
    HostFile stream;
    if (!OpenList("-", stream, error)) return false;
    struct stat status;
    if (::fstat(static_cast<int>(stream.handle), &status) == 0 && S_ISREG(status.st_mode)) {
        // The handle passes to file, so stream is not closed on this path; the caller closes file
        // instead.
        file = stream;
        file.size = static_cast<std::uint64_t>(status.st_size);
        file.modified = static_cast<std::int64_t>(status.st_mtime);
        return true;
    }
    bool spooled = SpoolToScratch(stream, file, error);
    // The stream is closed whether or not the spooling worked, since file does not take over its
    // handle here.
    Close(stream);
    return spooled;
}

std::uint64_t MonotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, rounded down: 12 s and 345,678,901 ns give 12345. The starting point is
    // arbitrary, so only differences between two calls mean anything.
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// The wall clock, which can be set back or forward; MonotonicMilliseconds is the one for measuring
// time spent.
std::int64_t SecondsSince1970() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

// A folder that exists already counts as success. Parents are not made, so a missing one is an
// error.
bool MakeFolder(const std::string& path, std::string& error) {
    if (::mkdir(path.c_str(), 0777) == 0) return true;
    // Kept because the stat below may overwrite errno. That stat follows links, so a link to a
    // folder is accepted here, unlike in CreateNewFileUnder.
    int failure = errno;
    struct stat status;
    if (failure == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return true;
    error = failure == EEXIST ? "not a folder" : std::strerror(failure);
    return false;
}

// Each folder is opened by its name inside the one before, never through a
// symbolic link, so that no name (nor a link put in place meanwhile) leads
// out of root.
bool CreateNewFileUnder(const std::string& root, const std::vector<std::string>& names, NewFile& made, std::string& error) {
    if (names.empty()) {
        error = "no name to write it at";
        return false;
    }
    // All names are checked before anything is made, so a bad one leaves no folders behind. A "/"
    // inside a name would get past O_NOFOLLOW, which guards only the last component.
    for (const std::string& name : names) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            error = "the name \"" + name + "\" would lead elsewhere";
            return false;
        }
    }
    // Root itself may be reached through a link; only the names below it may not.
    int folder = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        error = root + ": " + std::strerror(errno);
        return false;
    }
    std::string path = root;
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        path = JoinPath(path, names[i]);
        // EEXIST is no failure yet: the openat that follows decides whether what exists is a real
        // folder.
        if (::mkdirat(folder, names[i].c_str(), 0777) != 0 && errno != EEXIST) {
            error = path + ": " + std::strerror(errno);
            ::close(folder);
            return false;
        }
        int inner = ::openat(folder, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // Saved before the close, which may change errno.
        int failure = errno;
        ::close(folder);
        if (inner < 0) {
            // With O_DIRECTORY and O_NOFOLLOW together, hosts differ in whether a link gives ELOOP
            // or ENOTDIR, so both lead to the same message.
            error = path + (failure == ELOOP || failure == ENOTDIR ? std::string(": a symbolic link or a file, not a folder")
                                                                   : ": " + std::string(std::strerror(failure)));
            return false;
        }
        folder = inner;
    }
    path = JoinPath(path, names.back());
    // O_EXCL makes the test for an existing name and the creation one step, and it refuses a link
    // even when that link leads nowhere.
    int handle = ::openat(folder, names.back().c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (handle < 0) {
        error = path + (errno == EEXIST ? std::string(": exists already; nothing is written over it")
                                        : ": " + std::string(std::strerror(errno)));
        ::close(folder);
        return false;
    }
    made.file.handle = handle;
    made.file.size = 0;
    // The folder stays open so that FinishNewFile can remove the file from this same folder, even
    // if the path has come to lead elsewhere. FinishNewFile has to be called to release both
    // handles.
    made.folder = folder;
    made.path = path;
    return true;
}

// Returns whether the close worked, not whether the file was kept. A failed close removes the file
// even when keep is true, since its data may not have been stored. Both handles end at -1, so a
// second call does nothing and returns true.
bool FinishNewFile(NewFile& made, bool keep) {
    bool closed = made.file.handle < 0 || ::close(static_cast<int>(made.file.handle)) == 0;
    made.file.handle = -1;
    if (made.folder >= 0) {
        if (!keep || !closed) {
            // unlinkat needs the bare name within the folder: "/out/a/b.txt" gives "b.txt".
            std::size_t slash = made.path.find_last_of('/');
            ::unlinkat(static_cast<int>(made.folder), made.path.substr(slash + 1).c_str(), 0);
        }
        ::close(static_cast<int>(made.folder));
    }
    made.folder = -1;
    return closed;
}

}  // namespace platform::tree

namespace platform::host {

bool MayReplaceFound(const struct stat& status, std::uint64_t keepDevice, std::uint64_t keepObject, std::string& error) {
    if (!S_ISREG(status.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // Comparing identity instead of names also catches a hard link to the kept file. Both numbers
    // must match, as inode numbers repeat between file systems.
    if (static_cast<std::uint64_t>(status.st_dev) == keepDevice && static_cast<std::uint64_t>(status.st_ino) == keepObject) {
        error = "the file checked; it is never written";
        return false;
    }
    return true;
}

// Until the rename, the old file stays whole under its path, and the rename swaps in the new one
// in a single step. That needs beside and path on the same file system. The handle is closed here
// on every path.
bool PutInPlace(int handle, const std::string& beside, const std::string& path, std::string_view text,
                std::uint64_t keepDevice, std::uint64_t keepObject, std::string& error) {
    bool written = WriteAll(handle, text.data(), text.size());
    if (!written) error = std::strerror(errno);
    // Some file systems report a failed write only at close, so this counts as one. An earlier
    // write error is kept rather than replaced.
    if (::close(handle) != 0 && written) {
        error = std::strerror(errno);
        written = false;
    }
    tree::PathInfo keep;
    keep.device = keepDevice;
    keep.object = keepObject;
    // Checked last, right before the rename, so that it judges what the path names now and not
    // what it named before the writing.
    if (written && !tree::MayReplace(path, keep, error)) written = false;
    if (written && ::rename(beside.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        written = false;
    }
    if (!written) ::unlink(beside.c_str());
    return written;
}

}  // namespace platform::host
