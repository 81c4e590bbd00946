// Opening without waiting and with a lock, the holes of sparse files, and a
// new file put in place whole.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/posix/host.h"

namespace platform::host {

int OpenNative(const std::string& path, Access access, OpenedFile& opened) {
    // Non-blocking, so that a FIFO found under the name cannot hold the run;
    // on the regular files kept the flag changes nothing, and a device that
    // cannot take more at once is waited on, as a console is.
    int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    if (access == Access::Read) flags |= O_RDONLY;
    if (access == Access::Write) flags |= O_WRONLY;
    if (access == Access::Identify) flags |= O_PATH;
    int handle = ::open(path.c_str(), flags, 0666);
    if (handle < 0) return DosErrorFor(errno, Operation::Other);
    if (int code = DescribeOpened(handle, opened); code != 0) return code;
    // Two runs that wrote one file at once would leave it neither's. A file
    // system that keeps no locks holds the file for nobody.
    if (access == Access::Write && opened.kind == FileKind::Regular && ::flock(handle, LOCK_EX | LOCK_NB) != 0 &&
        errno == EWOULDBLOCK) {
        ::close(handle);
        return 5;
    }
    return 0;
}

void NextDataStretch(NativeHandle file, std::uint64_t at, std::uint64_t end, std::uint64_t& dataStart,
                     std::uint64_t& dataEnd) {
    off_t data = ::lseek(file, static_cast<off_t>(at), SEEK_DATA);
    off_t hole = data < 0 ? -1 : ::lseek(file, data, SEEK_HOLE);
    dataStart = data < 0 ? end : std::min(end, static_cast<std::uint64_t>(data));
    dataEnd = hole < 0 ? end : std::min(end, static_cast<std::uint64_t>(hole));
}

// ---- A new file put in place whole ----

namespace {

// The name of a new file that has one, for the handler of the signals that
// end a run: a run stopped from outside takes it away with it.
char pendingName[PATH_MAX];
volatile sig_atomic_t namePending = 0;

void TakeAwayAndDie(int signal) {
    if (namePending != 0) ::unlink(pendingName);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

void HoldName(const std::string& name) {
    std::memcpy(pendingName, name.c_str(), name.size() + 1);
    namePending = 1;
    for (int signal : kEndingSignals) {
        struct sigaction action {};
        action.sa_handler = TakeAwayAndDie;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void LetNameGo() { namePending = 0; }

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside target that nothing has: hidden, so that no search lists it.
std::string NameBeside(const std::string& target, unsigned attempt) {
    std::size_t slash = target.find_last_of('/');
    std::string last = target.substr(slash == std::string::npos ? 0 : slash + 1).substr(0, 64);
    std::string name = "." + last + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".new";
    return slash == std::string::npos ? name : target.substr(0, slash + 1) + name;
}

// Where a name that is a link leads, so that the link stays a link and its
// target is what is replaced.
std::string FinalPath(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string final = resolved;
    std::free(resolved);
    return final;
}

// A file is made with 0666 less the umask; one that replaces another takes
// its owner, where the user may give it, and its permissions.
int TakePermissions(int made, const OpenedFile* old, bool madeWithMode) {
    struct stat info;
    if (old == nullptr) {
        if (madeWithMode) return 0;
        mode_t mask = ::umask(0);
        ::umask(mask);
        return ::fchmod(made, 0666 & ~mask) == 0 ? 0 : DosErrorFor(errno, Operation::Other);
    }
    if (::fstat(old->native, &info) != 0) return DosErrorFor(errno, Operation::Other);
    // Not every user may give a file away, nor to every group; what cannot
    // be given stays the user's own.
    bool givenAway = ::fchown(made, info.st_uid, info.st_gid) == 0 ||
                     ::fchown(made, static_cast<uid_t>(-1), info.st_gid) == 0;
    static_cast<void>(givenAway);
    return ::fchmod(made, info.st_mode & 07777) == 0 ? 0 : DosErrorFor(errno, Operation::Other);
}

// Signals wait while a new file's names change: none of them is left half done.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld() {
        sigset_t all;
        ::sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &before);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;
};

// Gives a nameless file a name of its own beside target, or target itself
// where nothing is there; 0 or errno.
int LinkNameless(int made, const StagedFile& staged, std::string& linkedAs) {
    std::string self = "/proc/self/fd/" + std::to_string(made);
    auto link = [&](const std::string& name) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    };
    if (!staged.replaces) {
        int error = link(staged.target);
        if (error != EEXIST) {
            linkedAs = staged.target;
            return error;
        }
    }
    for (unsigned attempt = 0;; ++attempt) {
        linkedAs = NameBeside(staged.target, attempt);
        int error = link(linkedAs);
        if (error != EEXIST) return error;
    }
}

}  // namespace

int StageFile(const std::string& target, const OpenedFile* old, OpenedFile& made, StagedFile& staged) {
    staged = StagedFile{};
    staged.target = old != nullptr ? FinalPath(target) : target;
    staged.replaces = old != nullptr;
    int handle = -1;
    bool withMode = false;
#ifdef O_TMPFILE
    // Nameless where the file system makes such files and the run can name
    // them later: a run that is killed leaves nothing behind.
    if (::access("/proc/self/fd", X_OK) == 0) {
        handle = ::open(FolderOf(staged.target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        withMode = handle >= 0;
    }
#endif
    if (handle < 0) {
        for (unsigned attempt = 0; handle < 0; ++attempt) {
            staged.name = NameBeside(staged.target, attempt);
            if (staged.name.size() >= sizeof pendingName) return DosErrorFor(ENAMETOOLONG, Operation::Other);
            handle = ::open(staged.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (handle < 0 && errno != EEXIST) return DosErrorFor(errno, Operation::Other);
        }
        HoldName(staged.name);
    }
    int code = TakePermissions(handle, old, withMode);
    if (code != 0) {
        ::close(handle);
    } else {
        code = DescribeOpened(handle, made);  // which closes it when it fails
    }
    if (code != 0) {
        if (!staged.name.empty()) ::unlink(staged.name.c_str());
        LetNameGo();
        return code;
    }
    if (old != nullptr) staged.old = old->native;
    return 0;
}

int PutStagedInPlace(StagedFile& staged, NativeHandle made) {
    int error = 0;
    {
        SignalsHeld held;
        std::string linkedAs = staged.name;
        if (staged.name.empty()) error = LinkNameless(made, staged, linkedAs);
        if (error == 0 && linkedAs != staged.target && ::rename(linkedAs.c_str(), staged.target.c_str()) != 0) {
            error = errno;
            ::unlink(linkedAs.c_str());
        }
        if (error != 0 && !staged.name.empty()) ::unlink(staged.name.c_str());
        LetNameGo();
    }
    int closed = ::close(made);
    if (staged.replaces) ::close(staged.old);
    if (error != 0) return DosErrorFor(error, Operation::Write);
    return closed == 0 ? 0 : DosErrorFor(errno, Operation::Other);
}

void DropStaged(StagedFile& staged, NativeHandle made) {
    if (!staged.name.empty()) ::unlink(staged.name.c_str());
    LetNameGo();
    ::close(made);
    if (staged.replaces) ::close(staged.old);
}

}  // namespace platform::host
