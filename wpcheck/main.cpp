// wpcheck: an inventory and soundness check of the prefixes of WordPerfect
// 5.0-family files, for archives: host paths, whole trees, CSV or JSON.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <typeinfo>

#include "platform/host_tree.h"
#include "platform/platform.h"
#include "wpcheck/check.h"
#include "wpcheck/containers.h"
#include "wpcheck/droid.h"
#include "wpcheck/picture.h"
#include "wpcheck/pool.h"
#include "wpcheck/progress.h"

namespace {

using platform::tree::Stream;
using wpcheck::Format;

constexpr const char* kVersion = "wpcheck " WP_VERSION;
// Output goes out in pieces of this size, or a file at a time to a terminal.
constexpr std::size_t kOutputPiece = 64 * 1024;

struct Options {
    std::vector<std::string> paths;
    std::string filesFrom;
    bool nulSeparated = false;
    std::vector<std::string> hashes;
    bool onlyFindings = false;
    bool openContainers = false;
    int depth = 4;
    std::string shardId;
    bool summary = false;
    bool recursive = false;
    bool crossFileSystems = false;
    std::string format;
    std::string map;
    unsigned threads = 0;
};

// What --summary counts over the run's records.
struct RunSummary {
    std::map<std::string, std::uint64_t> byPuid;
    std::map<std::string, std::uint64_t> byKind;
    std::map<std::string, std::uint64_t> byFinding;  // files with it
    std::uint64_t files = 0;
    std::uint64_t errors = 0;
    std::uint64_t skipped = 0;
    std::uint64_t bytesRead = 0;
    std::uint64_t started = 0;  // milliseconds
};

// The run's state, in one place.
struct WpcheckState {
    Options options;
    Format format = Format::Text;
    wpcheck::CheckSettings settings;
    bool damage = false;
    bool hostError = false;
    bool outputFailed = false;
    std::uint64_t checked = 0;
    std::string pending;
    bool eachFile = false;
    wpcheck::Progress progress;
    RunSummary summary;
    // DROID's IDs, given as rows go out.
    wpcheck::DroidNumbers droidNumbers;
    const CLI::App* parser = nullptr;  // while the command line is read
};

WpcheckState Wpcheck;

void Count(const wpcheck::RecordSummary& record) {
    RunSummary& summary = Wpcheck.summary;
    summary.bytesRead += record.bytesRead;
    if (record.error) ++summary.errors;
    if (record.skipped) ++summary.skipped;
    if (record.kind.empty()) return;
    ++summary.files;
    ++summary.byPuid[record.puid.empty() ? "none" : record.puid];
    ++summary.byKind[record.kind];
    for (const std::string& finding : record.findings) ++summary.byFinding[finding];
}

// The summary, for a person: counts in columns, each table by its names.
std::string SummaryText() {
    const RunSummary& summary = Wpcheck.summary;
    std::uint64_t milliseconds = platform::tree::MonotonicMilliseconds() - summary.started;
    std::string text = "wpcheck: " + std::to_string(summary.files) + (summary.files == 1 ? " file" : " files") +
                       " checked, " + std::to_string(summary.errors) + (summary.errors == 1 ? " error" : " errors") +
                       ", " + std::to_string(summary.skipped) + " skipped, " + std::to_string(summary.bytesRead) +
                       " bytes read in " + std::to_string(milliseconds / 1000) + "." +
                       std::to_string(milliseconds % 1000 / 100) + " s";
    if (platform::tree::IsTerminal(Stream::Error) && milliseconds > 0) {
        text += " (" + std::to_string(summary.files * 1000 / milliseconds) + " files a second)";
    }
    text += "\n";
    auto table = [&](const char* title, const std::map<std::string, std::uint64_t>& counts) {
        if (counts.empty()) return;
        text += std::string("  ") + title + ":\n";
        std::size_t width = 0;
        for (const auto& [name, count] : counts) width = std::max(width, name.size());
        for (const auto& [name, count] : counts) {
            text += "    " + name + std::string(width - name.size() + 2, ' ') + std::to_string(count) + "\n";
        }
    };
    table("by PRONOM identifier", summary.byPuid);
    table("by product and file type", summary.byKind);
    table("files by finding", summary.byFinding);
    return text;
}

void Flush() {
    if (!Wpcheck.outputFailed && !platform::tree::Write(Stream::Output, Wpcheck.pending)) Wpcheck.outputFailed = true;
    Wpcheck.pending.clear();
}

// A record's part, in the walk's order. Every path that could not be read
// is named on standard error as well, so that a run whose output goes to a
// file does not fail unseen.
void Send(const wpcheck::Sink& part, bool done) {
    if (done && Wpcheck.format == Format::Droid && !part.text.empty()) {
        Wpcheck.pending += wpcheck::SendDroidRow(Wpcheck.droidNumbers, part.text, part.level, part.opened, part.folderDepth,
                                                 part.folder);
    } else {
        Wpcheck.pending += part.text;
    }
    if (done) {
        if (!part.problem.empty()) {
            Wpcheck.hostError = Wpcheck.hostError || !part.memberUnread;
            wpcheck::WipeProgress(Wpcheck.progress);
            platform::tree::Write(Stream::Error, part.problem);
        }
        Wpcheck.damage = Wpcheck.damage || part.damage;
        ++Wpcheck.checked;
        Count(part.summary);
        wpcheck::ShowProgress(Wpcheck.progress, Wpcheck.checked);
    }
    if ((done && Wpcheck.eachFile) || Wpcheck.pending.size() >= kOutputPiece) Flush();
}

// As many threads as asked, one a processor by default, and never more
// than four a processor.
unsigned Threads() {
    unsigned processors = wpcheck::Processors();
    unsigned asked = Wpcheck.options.threads != 0 ? Wpcheck.options.threads : processors;
    return std::min(asked, 4 * processors);
}

void CheckAll(wpcheck::PathList* list) {
    wpcheck::Walk walk;
    walk.paths = Wpcheck.options.paths;
    walk.list = list;
    walk.recursive = Wpcheck.options.recursive;
    walk.crossFileSystems = Wpcheck.options.crossFileSystems;
    walk.folders = Wpcheck.format == Format::Droid;
    unsigned threads = Threads();
    wpcheck::RunInOrder(
        threads, 2 * std::size_t{threads} + 2, [&](wpcheck::Job& job) { return wpcheck::NextJob(walk, job); },
        [](const wpcheck::Job& job, wpcheck::Sink& sink, wpcheck::ReadWindows& windows) {
            wpcheck::CheckJob(job, Wpcheck.settings, sink, windows);
        },
        Send);
    Flush();
    wpcheck::WipeProgress(Wpcheck.progress);
}

// What the catch of a parse error below does, for a host where nothing
// unwinds and a throw ends the process: CLI11's errors, all of one line of
// descent from CLI::Error, are told by their type's name.
int ParseErrorOnTheWayOut(void* thrown, const std::type_info& type) {
    if (Wpcheck.parser == nullptr || !std::string_view(type.name()).starts_with("N3CLI")) return -1;
    int code = Wpcheck.parser->exit(*static_cast<const CLI::Error*>(thrown));
    return code == 0 ? 0 : 2;
}

// Whether a path given names no host file but a member of one.
bool NamesAMember(const std::string& path) {
    std::string host;
    std::vector<std::string> inside;
    return platform::tree::LookAt(path).kind == platform::tree::PathKind::Missing &&
           wpcheck::SplitMemberPath(path, host, inside);
}

int Refuse(const std::string& text) {
    platform::tree::Write(Stream::Error, "wpcheck: " + text + "\n");
    return 2;
}

// The picture is refused at once where it cannot go, before the file is
// read, and written whole or not at all.
int DrawMap() {
    if (Wpcheck.options.paths.size() != 1) return Refuse("--map draws one file; give one path");
    const std::string& path = Wpcheck.options.paths.front();
    const std::string& picture = Wpcheck.options.map;
    // A member's picture is drawn as a file's; the file that holds it is the one never written.
    wpcheck::Walk walk;
    std::optional<wpcheck::Job> job;
    wpcheck::JobOfGivenPath(walk, path, job);
    if (!job || job->folder) return Refuse("--map draws one file; " + path + " is a folder");
    platform::tree::PathInfo input = platform::tree::LookAt(job->host.empty() ? path : job->host);
    std::string error;
    if (!platform::tree::MayReplace(picture, input, error)) return Refuse(picture + ": " + error);
    wpcheck::Sink sink;
    sink.spill = [](wpcheck::Sink& part) {
        Send(part, false);
        part.text.clear();
    };
    wpcheck::PictureFacts facts;
    wpcheck::ReadWindows windows;
    wpcheck::CheckSettings settings = Wpcheck.settings;
    settings.depth = 0;
    settings.onlyFindings = false;
    bool read = wpcheck::CheckJob(*job, settings, sink, windows, &facts);
    Send(sink, true);
    Flush();
    if (!read) return 2;
    if (!platform::tree::WriteWhole(picture, wpcheck::LayoutPicture(path, facts), input, error)) {
        return Refuse("cannot write " + picture + ": " + error);
    }
    return Wpcheck.damage ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    platform::tree::PrepareStreams();
    CLI::App app{"Checks the prefixes of WordPerfect 5.0-family files: what each file is,\n"
                 "every index block and packet, what is wrong with them, and what a repair\n"
                 "by keldor would change.",
                 "wpcheck"};
    // Help within 80 columns, and messages that say whose they are.
    app.get_formatter()->column_width(28);
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return "wpcheck: " + std::string(error.what()) + "\nRun with --help for more information.\n";
    });
    app.add_option("PATH", Wpcheck.options.paths, "files, and with -r folders, to check");
    CLI::Option* filesFrom = app.add_option("--files-from", Wpcheck.options.filesFrom,
                                            "check the paths FILE lists too, one a line, after\nthose given (- for standard input)")
                                 ->type_name("FILE");
    app.add_flag("-0,--null", Wpcheck.options.nulSeparated, "the list's paths end in NUL bytes, not lines")->needs(filesFrom);
    app.add_flag("-r,--recursive", Wpcheck.options.recursive,
                 "walk folders; symbolic links to folders are not\nfollowed");
    app.add_flag("--cross-file-systems", Wpcheck.options.crossFileSystems, "walk into other file systems too");
    app.add_option("--format", Wpcheck.options.format,
                   "text, jsonl, csv or droid (DROID's CSV columns);\ndefault: text on a terminal, else jsonl")
        ->check(CLI::IsMember({"text", "jsonl", "csv", "droid"}));
    app.add_option("--hash", Wpcheck.options.hashes,
                   "give each file's md5, sha1, sha256 or sha512; more\nthan one may be asked (--hash md5,sha256)")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("NAME")
        ->check([](const std::string& name) {
            return platform::tree::IsHashName(name) ? std::string() : "no such hash: " + name;
        });
    app.add_flag("--summary", Wpcheck.options.summary,
                 "at the end, on standard error: files by PRONOM\nidentifier, product and type, findings, errors,\nbytes read and the time taken");
    app.add_flag("--only-findings", Wpcheck.options.onlyFindings,
                 "records only of files with findings, or that cannot\nbe read");
    app.add_flag("-z,--open-containers", Wpcheck.options.openContainers,
                 "open zip, tar, 7z, ISO, WARC and the like, and FAT\ndisk images, and check each member");
    app.add_option("--depth", Wpcheck.options.depth, "with -z, containers opened one inside another\n(default: 4)")
        ->check(CLI::Range(1, 64))
        ->type_name("N");
    CLI::Option* shard = app.add_option("--shard-id", Wpcheck.options.shardId,
                                        "write TEXT into every record (JSON \"shard\", a CSV\ncolumn, a line of the text form)")
                             ->type_name("TEXT");
    app.add_option("--map", Wpcheck.options.map, "draw the one file's layout as an SVG picture");
    app.add_option("-j,--threads", Wpcheck.options.threads,
                   "files read at once (default: one a processor;\nat most four a processor)");
    app.set_version_flag("--version", kVersion);
    Wpcheck.parser = &app;
    platform::tree::SetLastWords(ParseErrorOnTheWayOut);
    try {
        // The host's own words: on Windows, in UTF-8 whatever the code page.
        std::vector<std::string> words = platform::CommandWords(argc, argv);
        std::reverse(words.begin(), words.end());
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        int code = app.exit(error);
        return code == 0 ? 0 : 2;
    }
    if (Wpcheck.options.paths.empty() && Wpcheck.options.filesFrom.empty()) {
        return Refuse("PATH is required\nRun with --help for more information.");
    }
    wpcheck::PathList list;
    if (!Wpcheck.options.filesFrom.empty()) {
        if (!Wpcheck.options.map.empty()) return Refuse("--map draws one file; give one path");
        list.name = Wpcheck.options.filesFrom;
        list.nulSeparated = Wpcheck.options.nulSeparated;
        std::string error;
        if (!platform::tree::OpenList(list.name, list.file, error)) return Refuse(list.name + ": " + error);
    }
    if (Wpcheck.options.format == "csv") Wpcheck.format = Format::Csv;
    else if (Wpcheck.options.format == "jsonl") Wpcheck.format = Format::JsonLines;
    else if (Wpcheck.options.format == "droid") Wpcheck.format = Format::Droid;
    else if (Wpcheck.options.format == "text") Wpcheck.format = Format::Text;
    else Wpcheck.format = platform::tree::IsTerminal(Stream::Output) ? Format::Text : Format::JsonLines;
    Wpcheck.eachFile = platform::tree::IsTerminal(Stream::Output);
    Wpcheck.progress = wpcheck::StartProgress();
    Wpcheck.summary.started = platform::tree::MonotonicMilliseconds();

    // Each hash once, in the order first asked.
    std::vector<std::string> hashes;
    for (const std::string& name : Wpcheck.options.hashes) {
        if (std::find(hashes.begin(), hashes.end(), name) == hashes.end()) hashes.push_back(name);
    }
    Wpcheck.options.hashes = std::move(hashes);
    if (!Wpcheck.options.hashes.empty() && !platform::tree::ComputesHashes()) {
        return Refuse("--hash: this build computes no hashes");
    }
    if (Wpcheck.options.openContainers) {
        if (!wpcheck::OpensContainers()) return Refuse("-z: this build opens no containers");
        std::string error;
        if (!wpcheck::LoadContainerLibraries(error)) return Refuse("-z: " + error);
        Wpcheck.settings.opensContainers = true;
    } else if (std::any_of(Wpcheck.options.paths.begin(), Wpcheck.options.paths.end(), NamesAMember)) {
        // A member's path given is followed into its containers without -z.
        std::string error;
        Wpcheck.settings.opensContainers = wpcheck::OpensContainers() && wpcheck::LoadContainerLibraries(error);
    }
    if (std::find(Wpcheck.options.paths.begin(), Wpcheck.options.paths.end(), "-") != Wpcheck.options.paths.end() &&
        Wpcheck.options.filesFrom == "-") {
        return Refuse("-: standard input is the list of paths here, not a file to check");
    }
    Wpcheck.settings.format = Wpcheck.format;
    Wpcheck.settings.hashNames = Wpcheck.options.hashes;
    Wpcheck.settings.onlyFindings = Wpcheck.options.onlyFindings;
    Wpcheck.settings.depth = Wpcheck.options.openContainers ? Wpcheck.options.depth : 0;
    Wpcheck.settings.shardGiven = shard->count() > 0;
    Wpcheck.settings.shardId = Wpcheck.options.shardId;
    if (Wpcheck.settings.shardGiven && Wpcheck.format == Format::Droid) return Refuse("--shard-id: DROID's columns have none for it");
    Wpcheck.pending = wpcheck::FormatHead(Wpcheck.format, Wpcheck.options.hashes, Wpcheck.settings.shardGiven);
    Flush();
    int code = 0;
    if (!Wpcheck.options.map.empty()) {
        code = DrawMap();
    } else {
        CheckAll(Wpcheck.options.filesFrom.empty() ? nullptr : &list);
        platform::tree::Close(list.file);
        code = Wpcheck.hostError ? 2 : Wpcheck.damage ? 1 : 0;
    }
    if (Wpcheck.options.summary) platform::tree::Write(Stream::Error, SummaryText());
    if (Wpcheck.outputFailed) {
        platform::tree::Write(Stream::Error, "wpcheck: cannot write the output\n");
        return 2;
    }
    return code;
}
