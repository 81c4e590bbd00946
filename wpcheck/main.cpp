// wpcheck: an inventory and soundness check of the prefixes of WordPerfect
// 5.x-family files, for archives: host paths, whole trees, CSV or JSON.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/host_tree.h"
#include "wpcheck/report.h"

namespace {

using platform::tree::Stream;
using wpcheck::CheckedFile;
using wpcheck::Format;

constexpr const char* kVersion = "wpcheck " WP_VERSION;

struct Options {
    std::vector<std::string> paths;
    bool recursive = false;
    bool crossFileSystems = false;
    std::string format;
    std::string map;
    unsigned threads = 0;
};

// The run's state, in one place.
struct WpcheckState {
    Options options;
    Format format = Format::Text;
    bool anyFinding = false;
    bool hostError = false;
    bool outputFailed = false;
    std::uint64_t checked = 0;
};

WpcheckState Wpcheck;

// The first bytes of a file are read at once: a prefix's header, blocks and
// small packets are all there, so most files cost a single read.
constexpr std::size_t kReadWindow = 64 * 1024;

CheckedFile CheckFile(const std::string& path) {
    CheckedFile checked;
    checked.path = path;
    platform::tree::HostFile file;
    if (!platform::tree::OpenForReading(path, file, checked.error)) return checked;
    checked.readable = true;
    thread_local std::vector<std::uint8_t> window(kReadWindow);
    std::size_t held = platform::tree::ReadFileAt(file, 0, window.data(), std::min<std::uint64_t>(file.size, kReadWindow));
    bool whole = held == file.size;
    checked.report = wpcheck::AnalyseFile(file.size, [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        if (whole || (offset <= held && count <= held - offset)) {
            std::size_t n = offset >= held ? 0 : std::min<std::size_t>(count, held - static_cast<std::size_t>(offset));
            if (n > 0) std::copy_n(window.data() + offset, n, into);
            return n;
        }
        return platform::tree::ReadFileAt(file, offset, into, count);
    });
    platform::tree::Close(file);
    return checked;
}

// A file's lines in the chosen form, made on the thread that checked it.
struct Result {
    std::string text;
    bool finding = false;
    std::string problem;  // the line for standard error when it could not be read
};

Result Formatted(const CheckedFile& file) {
    Result result{wpcheck::FormatFile(file, Wpcheck.format), !file.report.findings.empty(), {}};
    if (!file.readable) result.problem = "wpcheck: " + file.path + ": " + file.error + "\n";
    return result;
}

// ---- The walk: paths in the order given, folders in the order of names ----

struct Job {
    std::string path;
    bool failed = false;  // a path that could not be looked at or listed
    std::string error;
};

// Hands out the files of the paths given, one at a time, so that a tree of
// a million files is never held whole.
struct Walk {
    struct Level {
        std::string folder;
        std::vector<platform::tree::TreeEntry> entries;
        std::size_t next = 0;
        std::uint64_t device = 0;
    };
    std::size_t nextPath = 0;
    std::vector<Level> stack;
};

std::string Joined(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

void EnterFolder(Walk& walk, const std::string& folder, std::uint64_t device, std::optional<Job>& found) {
    Walk::Level level;
    level.folder = folder;
    level.device = device;
    std::string error;
    if (!platform::tree::ListFolder(folder, level.entries, error)) {
        found = Job{folder, true, error};
        return;
    }
    walk.stack.push_back(std::move(level));
}

// The next file (or failure) of the walk; false when it is over.
bool NextJob(Walk& walk, Job& job) {
    std::optional<Job> found;
    while (!found) {
        if (!walk.stack.empty()) {
            Walk::Level& level = walk.stack.back();
            if (level.next == level.entries.size()) {
                walk.stack.pop_back();
                continue;
            }
            const platform::tree::TreeEntry& entry = level.entries[level.next++];
            std::string path = Joined(level.folder, entry.name);
            if (entry.kind == platform::tree::PathKind::File) {
                found = Job{path, false, {}};
            } else if (entry.kind == platform::tree::PathKind::Folder && !entry.link &&
                       (Wpcheck.options.crossFileSystems || entry.device == level.device)) {
                // Links to folders are not followed, so no walk can loop.
                // The entry is copied out: entering the folder moves the levels.
                std::uint64_t device = entry.device;
                EnterFolder(walk, path, device, found);
            }
            continue;
        }
        if (walk.nextPath == Wpcheck.options.paths.size()) return false;
        const std::string& path = Wpcheck.options.paths[walk.nextPath++];
        platform::tree::PathInfo info = platform::tree::LookAt(path);
        if (info.kind == platform::tree::PathKind::Folder) {
            if (!Wpcheck.options.recursive) {
                found = Job{path, true, "is a folder (-r walks folders)"};
            } else {
                EnterFolder(walk, path, info.device, found);
            }
        } else if (info.kind == platform::tree::PathKind::Missing) {
            found = Job{path, true, info.error};
        } else {
            found = Job{path, false, {}};
        }
    }
    job = std::move(*found);
    return true;
}

// ---- Output, in the walk's order ----

// Written in large pieces, or a file at a time to a terminal.
constexpr std::size_t kOutputPiece = 64 * 1024;

struct Output {
    std::string pending;
    bool eachFile = platform::tree::IsTerminal(Stream::Output);
};

void Flush(Output& output) {
    if (!Wpcheck.outputFailed && !platform::tree::Write(Stream::Output, output.pending)) Wpcheck.outputFailed = true;
    output.pending.clear();
}

struct Progress {
    bool shown = false;
    std::uint64_t start = platform::tree::MonotonicMilliseconds();  // milliseconds
    std::uint64_t last = start;
};

void WipeProgress(Progress& progress) {
    if (progress.shown) platform::tree::Write(Stream::Error, "\r\033[K");
    progress.shown = false;
}

// Every path that could not be read is named on standard error as well, so
// that a run whose output goes to a file does not fail unseen.
void Emit(Output& output, Progress& progress, const Result& result) {
    if (!result.problem.empty()) {
        Wpcheck.hostError = true;
        WipeProgress(progress);
        platform::tree::Write(Stream::Error, result.problem);
    }
    if (result.finding) Wpcheck.anyFinding = true;
    ++Wpcheck.checked;
    output.pending += result.text;
    if (output.eachFile || output.pending.size() >= kOutputPiece) Flush(output);
}

// A line on a terminal's standard error once a run has gone on for a second,
// written over every tenth of a second and wiped at the end.
void ShowProgress(Progress& progress, bool final) {
    static const bool terminal = platform::tree::IsTerminal(Stream::Error);
    if (!terminal) return;
    std::uint64_t now = platform::tree::MonotonicMilliseconds();
    if (final) {
        WipeProgress(progress);
        return;
    }
    if (now - progress.start < 1000 || now - progress.last < 100) return;
    progress.last = now;
    progress.shown = true;
    platform::tree::Write(Stream::Error, "\rwpcheck: " + std::to_string(Wpcheck.checked) + " files checked");
}

// Files are checked and formatted on several threads, a batch at a time so
// that the threads seldom wait on each other. Each result takes the slot of
// its place in a ring and waits there for those before it, so the output is
// in the walk's order and at most a ring of files is in hand.
constexpr std::size_t kBatch = 32;

struct Batch {
    std::uint64_t first = 0;  // the place of its first job
    std::vector<Job> jobs;
};

Result Outcome(const Job& job) {
    if (!job.failed) return Formatted(CheckFile(job.path));
    CheckedFile failed;
    failed.path = job.path;
    failed.error = job.error;
    return Formatted(failed);
}

void CheckAll() {
    unsigned threads = Wpcheck.options.threads != 0 ? Wpcheck.options.threads : std::max(1u, std::thread::hardware_concurrency());
    const std::size_t ringSize = kBatch * (2 * threads + 2);
    std::mutex lock;
    std::condition_variable workWaiting;  // a batch to check, or the walk is over
    std::condition_variable nextReady;    // the next result to write has come
    std::deque<Batch> queue;
    std::vector<std::optional<Result>> ring(ringSize);
    std::uint64_t emitted = 0;
    bool walkOver = false;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            std::vector<Result> results;
            std::unique_lock<std::mutex> held(lock);
            while (true) {
                workWaiting.wait(held, [&] { return !queue.empty() || walkOver; });
                if (queue.empty()) return;
                Batch batch = std::move(queue.front());
                queue.pop_front();
                held.unlock();
                results.clear();
                for (const Job& job : batch.jobs) results.push_back(Outcome(job));
                held.lock();
                for (std::size_t j = 0; j < results.size(); ++j) ring[(batch.first + j) % ringSize] = std::move(results[j]);
                if (emitted >= batch.first && emitted < batch.first + results.size()) nextReady.notify_one();
            }
        });
    }
    Walk walk;
    Progress progress;
    Output output;
    // Writes every result that is next in turn; the lock is let go meanwhile.
    auto drain = [&](std::unique_lock<std::mutex>& held) {
        while (ring[emitted % ringSize].has_value()) {
            Result result = std::move(*ring[emitted % ringSize]);
            ring[emitted % ringSize].reset();
            ++emitted;
            held.unlock();
            Emit(output, progress, result);
            ShowProgress(progress, false);
            held.lock();
        }
    };
    Batch batch;
    auto hand = [&] {
        std::unique_lock<std::mutex> held(lock);
        drain(held);
        while (batch.first + batch.jobs.size() - emitted > ringSize) {
            nextReady.wait(held);
            drain(held);
        }
        std::uint64_t next = batch.first + batch.jobs.size();
        queue.push_back(std::move(batch));
        workWaiting.notify_one();
        batch = Batch{next, {}};
    };
    Job job;
    while (NextJob(walk, job)) {
        batch.jobs.push_back(std::move(job));
        if (batch.jobs.size() == kBatch) hand();
    }
    if (!batch.jobs.empty()) hand();
    {
        std::unique_lock<std::mutex> held(lock);
        walkOver = true;
        workWaiting.notify_all();
        drain(held);
        while (emitted < batch.first) {
            nextReady.wait(held);
            drain(held);
        }
    }
    for (std::thread& worker : workers) worker.join();
    Flush(output);
    ShowProgress(progress, true);
}

int DrawMap() {
    if (Wpcheck.options.paths.size() != 1) {
        platform::tree::Write(Stream::Error, "wpcheck: --map draws one file; give one path\n");
        return 2;
    }
    const std::string& path = Wpcheck.options.paths.front();
    platform::tree::PathInfo input = platform::tree::LookAt(path);
    platform::tree::PathInfo picture = platform::tree::LookAt(Wpcheck.options.map);
    if (picture.kind != platform::tree::PathKind::Missing && input.device == picture.device &&
        input.object == picture.object) {
        platform::tree::Write(Stream::Error, "wpcheck: " + Wpcheck.options.map + " is the file checked; it is never written\n");
        return 2;
    }
    CheckedFile checked = CheckFile(path);
    Output output;
    Progress progress;
    Emit(output, progress, Formatted(checked));
    Flush(output);
    std::string error;
    if (!checked.readable) return 2;
    if (!platform::tree::WriteNewFile(Wpcheck.options.map, wpcheck::LayoutPicture(checked), error)) {
        platform::tree::Write(Stream::Error, "wpcheck: cannot write " + Wpcheck.options.map + ": " + error + "\n");
        return 2;
    }
    return Wpcheck.anyFinding ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Checks the prefixes of WordPerfect 5.x-family files: what each file is, every index block and\n"
                 "packet, what is wrong with them, and what a repair by keldor would change.",
                 "wpcheck"};
    app.add_option("PATH", Wpcheck.options.paths, "files, and with -r folders, to check")->required();
    app.add_flag("-r,--recursive", Wpcheck.options.recursive, "walk folders (symbolic links to folders are not followed)");
    app.add_flag("--cross-file-systems", Wpcheck.options.crossFileSystems, "walk into other file systems too");
    app.add_option("--format", Wpcheck.options.format, "text, jsonl or csv (default: text on a terminal, else jsonl)")
        ->check(CLI::IsMember({"text", "jsonl", "csv"}));
    app.add_option("--map", Wpcheck.options.map, "draw the layout of the one file given as an SVG picture");
    app.add_option("-j,--threads", Wpcheck.options.threads, "files read at once (default: one a processor)");
    app.set_version_flag("--version", kVersion);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    if (Wpcheck.options.format == "csv") Wpcheck.format = Format::Csv;
    else if (Wpcheck.options.format == "jsonl") Wpcheck.format = Format::JsonLines;
    else if (Wpcheck.options.format == "text") Wpcheck.format = Format::Text;
    else Wpcheck.format = platform::tree::IsTerminal(Stream::Output) ? Format::Text : Format::JsonLines;

    platform::tree::Write(Stream::Output, wpcheck::FormatHead(Wpcheck.format));
    int code = 0;
    if (!Wpcheck.options.map.empty()) {
        code = DrawMap();
    } else {
        CheckAll();
        code = Wpcheck.hostError ? 2 : Wpcheck.anyFinding ? 1 : 0;
    }
    if (Wpcheck.outputFailed) {
        platform::tree::Write(Stream::Error, "wpcheck: cannot write the output\n");
        return 2;
    }
    return code;
}
