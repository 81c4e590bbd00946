// Runs the programs on a POSIX host: fork, redirections, exec.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "tests/run_program.h"

namespace testing_support {

namespace {

// A read error ends the loop just as the end of the file does, and what was read up to then is
// returned.
std::string ReadAll(int handle) {
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(handle, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// mkstemp replaces the six X's in place and creates the file. Only the name is kept; the file has
// to stay, because the child opens it without O_CREAT. Run unlinks it at the end.
std::string TempFileIn(const std::string& folder, const char* stem) {
    std::string path = folder + "/" + stem + "XXXXXX";
    int handle = ::mkstemp(path.data());
    if (handle < 0) throw std::runtime_error("mkstemp failed");
    ::close(handle);
    return path;
}

}  // namespace

// Works by putting the mount in front of the script in one shell command. The script must not exit
// with 99 itself, and one that fails must have printed something to standard output, or the run
// counts as one the host did not allow.
bool RunWithPrivateTmpfs(const std::string& mountPoint, const std::string& script, const std::string& program,
                         const std::string& workingDirectory, RunResult& run) {
    std::string whole = "mount -t tmpfs -o size=64k none '" + mountPoint + "' || exit 99; ";
    whole += script;
    // -r maps the caller to root in a new user namespace, which is what permits the mount, and -m
    // keeps that mount out of the host's view. The word after the command text becomes $0.
    run = Run("/usr/bin/unshare", {"-rm", "sh", "-c", whole, program}, workingDirectory);
    // 99: the mount failed; no output at all: unshare did not run the script.
    return run.exitCode != 99 && (run.exitCode == 0 || !run.out.empty());
}

bool MeasuresPeakMemory() { return true; }

// Matches what Run does with asOtherUser: it puts setpriv in front only when the effective user is
// root.
bool CanRunAsOtherUser() { return ::geteuid() != 0 || ::access("/usr/bin/setpriv", X_OK) == 0; }

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& workingDirectory, const RunOptions& options) {
    std::string capture = std::filesystem::temp_directory_path();
    std::string outPath = TempFileIn(capture, "wp-out-");
    std::string errPath = TempFileIn(capture, "wp-err-");
    int pipeEnds[2] = {-1, -1};
    if (options.standardOutput == StandardOutput::ClosedPipe ||
        options.standardOutput == StandardOutput::SlowNonBlockingPipe) {
        if (::pipe(pipeEnds) != 0) throw std::runtime_error("pipe failed");
    }
    if (options.standardOutput == StandardOutput::ClosedPipe) {
        // No reader may be left when the child writes, not even for the
        // moment between the fork and the parent's close.
        ::close(pipeEnds[0]);
        pipeEnds[0] = -1;
    }
    // The pipe is full before the program starts, so that its first write
    // meets EAGAIN whatever the timing; the reader drops these bytes.
    std::size_t filled = 0;
    if (options.standardOutput == StandardOutput::SlowNonBlockingPipe) {
        ::fcntl(pipeEnds[1], F_SETFL, ::fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK);
        const char zeros[4096] = {};
        ssize_t put;
        while ((put = ::write(pipeEnds[1], zeros, sizeof zeros)) > 0) filled += static_cast<std::size_t>(put);
        if (errno != EAGAIN) throw std::runtime_error("the pipe could not be filled");
    }
    // A terminal that passes the bytes as they are, with no line ends of its
    // own. Its program's side stays open here too until the run ends, so that
    // the terminal is not hung up before the program opens it; what the
    // program writes waits in it (a few lines: the terminal holds far more).
    int terminal = -1;
    int terminalSide = -1;
    std::string terminalName;
    bool terminalOutput = options.standardOutput == StandardOutput::Terminal;
    if (options.standardError == StandardError::Terminal || terminalOutput) {
        terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) throw std::runtime_error("no terminal");
        terminalName = ::ptsname(terminal);
        terminalSide = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        if (terminalSide < 0 || ::tcgetattr(terminalSide, &raw) != 0) throw std::runtime_error("no terminal");
        ::cfmakeraw(&raw);
        ::tcsetattr(terminalSide, TCSANOW, &raw);
    }
    std::string peakPath = TempFileIn(capture, "wp-peak-");
    int peakHandle = ::open(peakPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (peakHandle < 0) throw std::runtime_error("cannot open " + peakPath);
    pid_t child = ::fork();
    if (child == 0) {
        auto redirect = [](const std::string& path, int to) {
            int handle = ::open(path.c_str(), O_WRONLY | O_TRUNC);
            ::dup2(handle, to);
        };
        switch (options.standardError) {
            case StandardError::Captured: redirect(errPath, 2); break;
            case StandardError::File: redirect(options.stderrTo, 2); break;
            case StandardError::Closed: break;
            case StandardError::Terminal: redirect(terminalName, 2); break;
        }
        switch (options.standardOutput) {
            case StandardOutput::Captured: redirect(outPath, 1); break;
            case StandardOutput::File: redirect(options.stdoutTo, 1); break;
            case StandardOutput::Closed: break;
            case StandardOutput::ClosedPipe:
            case StandardOutput::SlowNonBlockingPipe: ::dup2(pipeEnds[1], 1); break;
            case StandardOutput::Terminal: redirect(terminalName, 1); break;
        }
        if (!options.stdinFrom.empty()) ::dup2(::open(options.stdinFrom.c_str(), O_RDONLY), 0);
        // Closed last, so that no redirection above takes their numbers.
        if (options.standardError == StandardError::Closed) ::close(2);
        if (options.standardOutput == StandardOutput::Closed) ::close(1);
        // The program starts with its standard handles only, as from a
        // shell; the launcher has one more, for the peak.
        if (peakHandle == 3) {
            ::fcntl(3, F_SETFD, 0);
        } else {
            ::dup2(peakHandle, 3);
        }
        ::close_range(4, ~0U, 0);
        if (::chdir(workingDirectory.c_str()) != 0) ::_exit(126);
        if (options.fileSizeLimit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.fileSizeLimit), static_cast<rlim_t>(options.fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (options.addressSpaceLimit >= 0) {
            rlimit limit{static_cast<rlim_t>(options.addressSpaceLimit), static_cast<rlim_t>(options.addressSpaceLimit)};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (options.secondsAllowed > 0) ::alarm(static_cast<unsigned>(options.secondsAllowed));
        std::vector<std::string> words;
        if (options.asOtherUser && ::geteuid() == 0) {
            words = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        }
        // Started by a small launcher, so that the peak measured is the
        // program's own (it tells it on descriptor 3).
        words.insert(words.begin(), WP_PEAK_LAUNCHER);
        words.push_back(program);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    if (pipeEnds[1] >= 0) ::close(pipeEnds[1]);
    RunResult result;
    if (pipeEnds[0] >= 0) {
        // A reader slower than the writer: the pipe stays full.
        char buffer[4096];
        ssize_t got;
        while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            result.out.append(buffer, static_cast<std::size_t>(got));
            ::usleep(500);
        }
        ::close(pipeEnds[0]);
        result.out.erase(0, std::min(filled, result.out.size()));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    ::close(peakHandle);
    int peak = ::open(peakPath.c_str(), O_RDONLY);
    result.peakKiB = std::atol(ReadAll(peak).c_str());
    ::close(peak);
    ::unlink(peakPath.c_str());
    if (terminal >= 0) {
        // Up to what is waiting: it does not block.
        (terminalOutput ? result.out : result.err) = ReadAll(terminal);
        ::close(terminal);
        ::close(terminalSide);
    }
    int out = ::open(outPath.c_str(), O_RDONLY);
    int err = ::open(errPath.c_str(), O_RDONLY);
    result.out += ReadAll(out);
    result.err += ReadAll(err);
    ::close(out);
    ::close(err);
    ::unlink(outPath.c_str());
    ::unlink(errPath.c_str());
    return result;
}

TempDir::TempDir() {
    std::string pattern = "/tmp/wpXXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

// "/tmp/wpAb12" becomes "C:\TMP\WPAB12". Only ASCII letters are raised; the bytes of other UTF-8
// characters pass unchanged.
std::string DosForm(const std::string& hostPath) {
    std::string name = "C:" + hostPath;
    for (char& c : name) {
        if (c == '/') c = '\\';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return name;
}

bool MakeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0644) == 0; }

// Without O_NONBLOCK this open would itself wait until a writer came.
FifoReader::FifoReader(const std::string& path) : handle(::open(path.c_str(), O_RDONLY | O_NONBLOCK)) {}

FifoReader::~FifoReader() {
    if (handle >= 0) ::close(handle);
}

// Opened for reading and writing, a FIFO waits for no reader to open.
FifoWriter::FifoWriter(const std::string& path, const std::string& text) : handle(::open(path.c_str(), O_RDWR)) {
    if (handle >= 0 && ::write(handle, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("the FIFO took less than it was given");
    }
}

FifoWriter::~FifoWriter() {
    if (handle >= 0) ::close(handle);
}

std::uint64_t StoredBytes(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot look at " + path);
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes, even for a file whose length is a megabyte.
    return static_cast<std::uint64_t>(info.st_blocks) * 512;
}

}  // namespace testing_support
