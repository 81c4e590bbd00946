// dosdir: a folder as the three programs see it, each entry's short name
// beside its host name.
#include "dosdir/dosdir.h"

#include "shared/text.h"

#include <string>

namespace {

constexpr std::string_view kUsage =
    "usage: dosdir [-a] [--] [FOLDER]\n"
    "Lists FOLDER (the working folder when none is given) as keldor, tambril\n"
    "and volugant see it: the short name of each entry, then its host name.\n"
    "Folders end in \\ and /.\n"
    "\n"
    "  -a         list hidden entries too\n"
    "  --         take the next word as the folder, even if it begins with -\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n";

constexpr int kUsageError = 2;

void Write(std::string_view text) { platform::WriteConsole(text); }

// A wrong command line: what is wrong, then the usage, on standard error.
[[noreturn]] void Refuse(const std::string& problem) {
    platform::WriteMessage("dosdir: " + problem + "\n" + std::string(kUsage));
    platform::EndRun(kUsageError);
}

}  // namespace

DosdirState Dosdir;

void ResetDosdir() { Dosdir = DosdirState{}; }

void RunDosdir() {
    bool optionsEnded = false;
    bool folderGiven = false;
    for (const std::string& word : Dosdir.Words) {
        if (!optionsEnded && word.size() > 1 && word.starts_with('-')) {
            if (word == "--") {
                optionsEnded = true;
            } else if (word == "-a") {
                Dosdir.ShowHidden = true;
            } else if (word == "-h" || word == "--help") {
                Write(kUsage);
                platform::EndRun(0);
            } else if (word == "--version") {
                Write("dosdir " WP_VERSION "\n");
                platform::EndRun(0);
            } else {
                Refuse("unknown option " + QuotedForTerminal(word));
            }
        } else if (!folderGiven) {
            Dosdir.Folder = word;
            folderGiven = true;
        } else {
            Refuse("one folder at most: " + QuotedForTerminal(word));
        }
    }
    // Each entry is written as it comes, so that a folder of a million
    // names is never held twice.
    bool listed = platform::ListHostFolder(Dosdir.Folder, [](const platform::DosFolderEntry& entry) {
        if (entry.hidden && !Dosdir.ShowHidden) return;
        // Names may hold bytes a terminal would obey.
        std::string line = QuotedForTerminal(entry.shortName);
        if (entry.directory) line += '\\';
        if (line.size() < 13) line.resize(13, ' ');
        line += ' ';
        line += QuotedForTerminal(entry.hostName);
        if (entry.directory) line += '/';
        line += '\n';
        Write(line);
    });
    if (!listed) {
        platform::WriteMessage("dosdir: cannot read the folder " +
                               QuotedForTerminal(Dosdir.Folder.empty() ? std::string(".") : Dosdir.Folder) + "\n");
        platform::EndRun(kUsageError);
    }
}
