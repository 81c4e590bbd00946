// Runs one of the built programs in a folder of its own and captures all it
// prints, for the end-to-end tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/fixture.h"

namespace testing_support {

// The program under test: the sanitized build's when WP_TEST_VARIANT says
// "sanitized", else the plain one.
const char* ProgramPath(const char* plain, const char* sanitized);

#define KELDOR_PATH testing_support::ProgramPath(WP_KELDOR_PLAIN, WP_KELDOR_SANITIZED)
#define TAMBRIL_PATH testing_support::ProgramPath(WP_TAMBRIL_PLAIN, WP_TAMBRIL_SANITIZED)
#define VOLUGANT_PATH testing_support::ProgramPath(WP_VOLUGANT_PLAIN, WP_VOLUGANT_SANITIZED)
#define DOSDIR_PATH testing_support::ProgramPath(WP_DOSDIR_PLAIN, WP_DOSDIR_SANITIZED)
#define KELDOR_NO_MEMORY_PATH testing_support::ProgramPath(WP_KELDOR_NO_MEMORY_PLAIN, WP_KELDOR_NO_MEMORY_SANITIZED)

struct RunResult {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
    long peakKiB = 0;  // the program's peak resident memory; 0 where the host does not tell
};

enum class StandardOutput {
    Captured,    // into RunResult::out
    File,        // into RunOptions::stdoutTo
    Closed,      // not open at all
    ClosedPipe,  // a pipe whose reading end is closed
    SlowNonBlockingPipe,  // a non-blocking pipe read slowly into RunResult::out
    Terminal,    // a terminal, as a person watches one, read into RunResult::out (POSIX only)
};

enum class StandardError {
    Captured,  // into RunResult::err
    File,      // into RunOptions::stderrTo
    Closed,
    Terminal,  // a terminal, as a person watches one, read into RunResult::err (POSIX only)
};

struct RunOptions {
    StandardOutput standardOutput = StandardOutput::Captured;
    std::string stdoutTo;
    StandardError standardError = StandardError::Captured;
    std::string stderrTo;
    bool asOtherUser = false;  // as the user nobody, when the tests run as root
    long fileSizeLimit = -1;   // bytes any file of the run may grow to; -1 no limit
    long addressSpaceLimit = -1;  // bytes of address space the run may take; -1 no limit
    int secondsAllowed = 0;    // the run is killed by SIGALRM after this; 0 never
    std::string stdinFrom;     // a file to give as standard input; empty: nothing to read
};

RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& workingDirectory, const RunOptions& options = {});
// Whether a run's peak of memory is measured on this host.
bool MeasuresPeakMemory();

// Runs a shell script with program as its $0 in a mount namespace of its
// own, with a tmpfs of 64 KiB mounted at mountPoint (a folder of the working
// directory). False where the host allows no such run, and the test is then
// to be skipped.
bool RunWithPrivateTmpfs(const std::string& mountPoint, const std::string& script, const std::string& program,
                         const std::string& workingDirectory, RunResult& run);

// Whether a run as another user can be had: running as root, it needs
// setpriv; otherwise the tests' own user is no root already.
bool CanRunAsOtherUser();

// A fresh folder /tmp/wpXXXXXX, removed with its contents when the test ends.
// Every component of its path is a valid 8.3 name, so it can be named in a
// DOS file specification.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

void WriteFile(const std::string& path, const fixture::Bytes& bytes);
void MakeFolder(const std::string& path);
// False where the host has no FIFOs.
bool MakeFifo(const std::string& path);
// Holds a FIFO open for reading while it lives, so that a writer opens it
// without waiting; held() is false where the host has no FIFOs.
struct FifoReader {
    int handle = -1;
    explicit FifoReader(const std::string& path);
    ~FifoReader();
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    bool held() const { return handle >= 0; }
};
// Holds a FIFO open for writing while it lives, with text written into it
// at once: its reader meets no end until it is gone. held() is false where
// the host has no FIFOs.
struct FifoWriter {
    int handle = -1;
    FifoWriter(const std::string& path, const std::string& text);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;
    bool held() const { return handle >= 0; }
};
// The bytes of a file the host has stored, holes left out.
std::uint64_t StoredBytes(const std::string& path);
fixture::Bytes ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// A test that needs what only a POSIX host has (a private tmpfs, setpriv,
// FIFOs, /dev/full, /proc, file-size limits) is skipped on Windows, saying
// why; so is one of a rule that Windows's own layer does not follow.
#ifdef _WIN32
#define SKIP_ON_WINDOWS(why) GTEST_SKIP() << (why)
#else
#define SKIP_ON_WINDOWS(why) static_cast<void>(0)
#endif

constexpr const char* kCaseTwins = "on Windows names that differ only in case are one name";
constexpr const char* kOwnAliases = "on Windows the volume keeps its own short names";

// Lines ended as the programs end them.
std::string Lines(const std::vector<std::string>& lines);

}  // namespace testing_support

namespace testing_support {

// A host path as a DOS name: drive C:, backslashes, upper case.
std::string DosForm(const std::string& hostPath);

// The five banner lines every program starts with.
std::string Banner(const std::string& title);

}  // namespace testing_support
