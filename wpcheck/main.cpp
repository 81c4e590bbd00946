// wpcheck: an inventory and soundness check of the prefixes of WordPerfect
// 5.0-family files, for archives: host paths, whole trees, CSV or JSON.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <optional>
#include <typeinfo>

#include "platform/tree_console.h"
#include "platform/tree_libraries.h"
#include "platform/tree_files.h"
#include "platform/tree_hashes.h"
#include "platform/tree_output.h"
#include "platform/tree_paths.h"
#include "platform/platform.h"
#include "wpcheck/check.h"
#include "wpcheck/containers.h"
#include "wpcheck/droid.h"
#include "wpcheck/picture.h"
#include "wpcheck/pool.h"
#include "wpcheck/progress.h"
#include "wpcheck/summary.h"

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
    bool safeCsv = false;
    bool quick = false;
    bool carve = false;
    bool openContainers = false;
    int depth = 4;
    std::string shardId;
    bool summary = false;
    bool recursive = false;
    bool crossFileSystems = false;
    std::string format;
    std::string map;
    unsigned threads = 0;
    std::uint64_t scratchLimit = 0;  // 0: a share of the scratch disk's free space
    std::string repairInto;
    std::string repairOptions;
    bool reader = false;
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
    wpcheck::RunSummary summary;
    // DROID's IDs, given as rows go out.
    wpcheck::DroidNumbers droidNumbers;
    // The scratch space members read from streams may keep bytes in.
    wpcheck::ScratchBudget scratch;
    const CLI::App* parser = nullptr;  // while the command line is read
};

WpcheckState Wpcheck;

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
        wpcheck::Count(Wpcheck.summary, part.summary);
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
        threads, 2 * std::size_t{threads} + 2, [&](wpcheck::Job& job, bool mayWait) { return wpcheck::NextJob(walk, job, mayWait); },
        [](const wpcheck::Job& job, wpcheck::Sink& sink, wpcheck::ReadWindows& windows) {
            wpcheck::CheckJob(job, Wpcheck.settings, sink, windows);
        },
        Send);
    Flush();
    wpcheck::WipeProgress(Wpcheck.progress);
}

// CLI11's errors as the command line's parse throws them: each type, up
// to the one all of them are.
template <typename... Errors>
const CLI::Error* AsParseError(void* thrown, const std::type_info& type) {
    const CLI::Error* error = nullptr;
    ((error = error != nullptr ? error : type == typeid(Errors) ? static_cast<const Errors*>(thrown) : nullptr), ...);
    return error;
}

// What the catch of a parse error below does, for a host where nothing
// unwinds and a throw ends the process.
int ParseErrorOnTheWayOut(void* thrown, const std::type_info& type) {
    const CLI::Error* error =
        AsParseError<CLI::ParseError, CLI::Success, CLI::CallForHelp, CLI::CallForAllHelp, CLI::CallForVersion,
                     CLI::RuntimeError, CLI::FileError, CLI::ConversionError, CLI::ValidationError, CLI::RequiredError,
                     CLI::ArgumentMismatch, CLI::RequiresError, CLI::ExcludesError, CLI::ExtrasError, CLI::ConfigError,
                     CLI::InvalidError, CLI::HorribleError, CLI::OptionNotFound>(thrown, type);
    if (Wpcheck.parser == nullptr || error == nullptr) return -1;
    int code = Wpcheck.parser->exit(*error);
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

// The options as the command line gives them, into Wpcheck.options; the
// one for --shard-id, whose being given at all counts.
CLI::Option* DescribeOptions(CLI::App& app) {
    // Help within 80 columns, and messages that say whose they are.
    app.get_formatter()->column_width(28);
    app.failure_message([](const CLI::App*, const CLI::Error& error) {
        return "wpcheck: " + std::string(error.what()) + "\nRun with --help for more information.\n";
    });
    Options& o = Wpcheck.options;
    app.add_option("PATH", o.paths, "files, and with -r folders, to check");
    CLI::Option* filesFrom = app.add_option("--files-from", o.filesFrom,
                                            "check the paths FILE lists too, one a line, after\nthose given (- for standard input)")
                                 ->type_name("FILE");
    app.add_flag("-0,--null", o.nulSeparated, "the list's paths end in NUL bytes, not lines")->needs(filesFrom);
    app.add_flag("-r,--recursive", o.recursive, "walk folders; symbolic links to folders are not\nfollowed");
    app.add_flag("--cross-file-systems", o.crossFileSystems, "walk into other file systems too");
    app.add_option("--format", o.format, "text, jsonl, csv or droid (DROID's CSV columns);\ndefault: text on a terminal, else jsonl")
        ->check(CLI::IsMember({"text", "jsonl", "csv", "droid"}));
    app.add_flag("--safe-csv", o.safeCsv, "csv and droid: a field that begins with =, +, -, @\nor a tab begins with ' too, so that no spreadsheet\ntakes it for a formula");
    app.add_option("--hash", o.hashes, "give each file's md5, sha1, sha256 or sha512; more\nthan one may be asked (--hash md5,sha256)")
        ->delimiter(',')
        ->allow_extra_args(false)
        ->type_name("NAME")
        ->check([](const std::string& name) { return platform::tree::IsHashName(name) ? std::string() : "no such hash: " + name; });
    app.add_flag("--summary", o.summary,
                 "at the end, on standard error: files by PRONOM\nidentifier, product and type, findings, errors,\nbytes read and the time taken");
    app.add_flag("--only-findings", o.onlyFindings, "records only of files with findings, or that cannot\nbe read");
    app.add_flag("-z,--open-containers", o.openContainers,
                 "open zip, tar, 7z, ISO, WARC and the like, and FAT\ndisk images, and check each member");
    app.add_flag("--quick", o.quick,
                 "with -z, read each member only as far as its\nanalysis needs: what its container stores to check\nit (a zip's CRC-32) is not checked");
    app.add_flag("--carve", o.carve,
                 "with -z, carve documents from the sectors no file\nholds: a disk image's free clusters, every sector\nof a file that is no container");
    app.add_option("--depth", o.depth, "with -z, containers opened one inside another\n(default: 4)")
        ->check(CLI::Range(1, 64))
        ->type_name("N");
    CLI::Option* shard = app.add_option("--shard-id", o.shardId,
                                        "write TEXT into every record (JSON \"shard\", a CSV\ncolumn, a line of the text form)")
                             ->type_name("TEXT");
    app.add_option("--scratch-limit", o.scratchLimit,
                   "with -z, the scratch space members may take, all\ntogether (512M, 2G; default: a quarter of the\nfree space, at most 4G)")
        ->transform(CLI::AsSizeValue(false))
        ->type_name("SIZE");
    app.add_option("--repair-into", o.repairInto,
                   "write a copy a reader can open of each document or\nsetup file found with damage, under DIR at its path")
        ->type_name("DIR");
    app.add_option("--repair-options", o.repairOptions, "with --repair-into, KELDOR's letters (D, F, H) for\nits repair")
        ->type_name("LETTERS")
        ->check([](const std::string& letters) {
            return letters.size() <= 2 && letters.find_first_not_of("DFHdfh") == std::string::npos
                       ? std::string()
                       : "KELDOR takes 0 to 2 of the letters D, F and H";
        });
    app.add_flag("--reader", o.reader,
                 "ask libwpd (LibreOffice's reader of WordPerfect)\nwhether it opens each WordPerfect file and copy,\nand how many characters of text it gives");
    app.add_option("--map", o.map, "draw the one file's layout as an SVG picture");
    app.add_option("-j,--threads", o.threads, "files read at once (default: one a processor;\nat most four a processor)");
    app.set_version_flag("--version", kVersion);
    return shard;
}

// Reads the command line; -1 to go on, else the exit code.
int Parse(CLI::App& app, int argc, char** argv) {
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
    return -1;
}

// The format asked for, or the one for where the output goes.
Format FormatOf(const std::string& name) {
    if (name == "csv") return Format::Csv;
    if (name == "jsonl") return Format::JsonLines;
    if (name == "droid") return Format::Droid;
    if (name == "text") return Format::Text;
    return platform::tree::IsTerminal(Stream::Output) ? Format::Text : Format::JsonLines;
}

// Each hash once, in the order first asked.
std::vector<std::string> EachOnce(const std::vector<std::string>& names) {
    std::vector<std::string> once;
    for (const std::string& name : names) {
        if (std::find(once.begin(), once.end(), name) == once.end()) once.push_back(name);
    }
    return once;
}

// Whatever the run cannot do is refused before any record, and the
// libraries it needs are loaded; -1 to go on, else the exit code.
int Settle(wpcheck::PathList& list, bool shardGiven) {
    Options& o = Wpcheck.options;
    if (o.paths.empty() && o.filesFrom.empty()) return Refuse("PATH is required\nRun with --help for more information.");
    if (!o.filesFrom.empty()) {
        if (!o.map.empty()) return Refuse("--map draws one file; give one path");
        list.name = o.filesFrom;
        list.nulSeparated = o.nulSeparated;
        std::string error;
        if (!platform::tree::OpenList(list.name, list.file, error)) return Refuse(list.name + ": " + error);
    }
    Wpcheck.format = FormatOf(o.format);
    Wpcheck.eachFile = platform::tree::IsTerminal(Stream::Output);
    Wpcheck.progress = wpcheck::StartProgress();
    Wpcheck.summary.started = platform::tree::MonotonicMilliseconds();
    o.hashes = EachOnce(o.hashes);
    if (!o.hashes.empty() && !platform::tree::ComputesHashes()) return Refuse("--hash: this build computes no hashes");
    wpcheck::CheckSettings& settings = Wpcheck.settings;
    // The libraries that open containers are loaded when the first of a kind
    // is met; the time zone they convert times in is settled before any
    // thread starts.
    if (o.openContainers) {
        if (!wpcheck::OpensContainers()) return Refuse("-z: this build opens no containers");
        settings.opensContainers = true;
    } else if (std::any_of(o.paths.begin(), o.paths.end(), NamesAMember)) {
        // A member's path given is followed into its containers without -z.
        settings.opensContainers = wpcheck::OpensContainers();
    }
    if (settings.opensContainers) platform::tree::SettleTimeZone();
    if (std::find(o.paths.begin(), o.paths.end(), "-") != o.paths.end() && o.filesFrom == "-") {
        return Refuse("-: standard input is the list of paths here, not a file to check");
    }
    if (shardGiven && Wpcheck.format == Format::Droid) return Refuse("--shard-id: DROID's columns have none for it");
    settings.format = Wpcheck.format;
    settings.hashNames = o.hashes;
    settings.onlyFindings = o.onlyFindings;
    settings.safeFields = o.safeCsv;
    settings.verifyMembers = !o.quick;
    if (o.carve && !o.openContainers) return Refuse("--carve: give -z too");
    settings.reading.carve = o.carve;
    settings.depth = o.openContainers ? o.depth : 0;
    settings.shardGiven = shardGiven;
    settings.shardId = o.shardId;
    // A quarter of the scratch disk's free space, at most 4 GiB, unless asked.
    constexpr std::uint64_t kMostScratch = std::uint64_t{4} << 30;
    Wpcheck.scratch.total = o.scratchLimit != 0 ? o.scratchLimit
                                                : std::min(platform::tree::ScratchFreeSpace() / 4, kMostScratch);
    Wpcheck.scratch.left = Wpcheck.scratch.total;
    settings.reading.hashNames = o.hashes;
    settings.reading.scratch = &Wpcheck.scratch;
    if (!o.repairOptions.empty() && o.repairInto.empty()) return Refuse("--repair-options: give --repair-into too");
    if (!o.repairInto.empty()) {
        std::string error;
        if (!platform::tree::MakeFolder(o.repairInto, error)) return Refuse("--repair-into: " + o.repairInto + ": " + error);
        settings.salvage.folder = o.repairInto;
        settings.salvage.letters = ReadRepairLetters(o.repairOptions);
        settings.salvage.tool = kVersion;
    }
    if (o.reader) {
        std::string error;
        if (!wpcheck::HasReader()) return Refuse("--reader: this build has no libwpd");
        if (!wpcheck::LoadReader(error)) return Refuse("--reader: " + error);
        settings.salvage.reader = true;
    }
    return -1;
}

// The records, and then what the run says at its end.
int Run(wpcheck::PathList& list) {
    Wpcheck.pending = wpcheck::FormatHead(Wpcheck.format, Wpcheck.options.hashes, Wpcheck.settings.shardGiven,
                                          Wpcheck.settings.salvage.reader, !Wpcheck.settings.salvage.folder.empty());
    Flush();
    int code = 0;
    if (!Wpcheck.options.map.empty()) {
        code = DrawMap();
    } else {
        CheckAll(Wpcheck.options.filesFrom.empty() ? nullptr : &list);
        platform::tree::Close(list.file);
        code = Wpcheck.hostError ? 2 : Wpcheck.damage ? 1 : 0;
    }
    if (Wpcheck.options.summary) {
        platform::tree::Write(Stream::Error, wpcheck::SummaryText(Wpcheck.summary, platform::tree::MonotonicMilliseconds(),
                                                                  platform::tree::IsTerminal(Stream::Error)));
    }
    if (Wpcheck.outputFailed) {
        platform::tree::Write(Stream::Error, "wpcheck: cannot write the output\n");
        return 2;
    }
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    platform::tree::PrepareStreams();
    CLI::App app{"Checks the prefixes of WordPerfect 5.0-family files: what each file is,\n"
                 "every index block and packet, what is wrong with them, and what a repair\n"
                 "by keldor would change.",
                 "wpcheck"};
    CLI::Option* shard = DescribeOptions(app);
    if (int code = Parse(app, argc, argv); code >= 0) return code;
    wpcheck::PathList list;
    if (int code = Settle(list, shard->count() > 0); code >= 0) return code;
    return Run(list);
}
