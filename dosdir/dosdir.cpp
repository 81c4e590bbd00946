// dosdir: a folder as the three programs see it, each entry's short name
// beside its host name.
#include "dosdir/dosdir.h"

#include "shared/text.h"

#include <string>
#include <vector>

namespace {

constexpr std::string_view kUsage =
    "usage: dosdir [-a] [FOLDER]\n"
    "Lists FOLDER (the working folder when none is given) as keldor, tambril\n"
    "and volugant see it: the short name of each entry, then its host name.\n"
    "Folders end in \\ and /. -a lists hidden entries too.\n";

void Write(std::string_view text) { platform::WriteConsole(text); }

}  // namespace

DosdirState Dosdir;

void ResetDosdir() { Dosdir = DosdirState{}; }


void RunDosdir() {
    for (const std::string& word : Dosdir.Words) {
        if (word == "-a") {
            Dosdir.ShowHidden = true;
        } else if (word == "-h" || word == "--help") {
            Write(kUsage);
            platform::EndRun(0);
        } else if (Dosdir.Folder.empty() && !word.starts_with('-')) {
            Dosdir.Folder = word;
        } else {
            Write(kUsage);
            platform::EndRun(2);
        }
    }
    std::vector<platform::DosFolderEntry> entries;
    if (!platform::ListHostFolder(Dosdir.Folder, entries)) {
        Write("dosdir: cannot read the folder " + QuotedForTerminal(Dosdir.Folder.empty() ? std::string(".") : Dosdir.Folder) + "\n");
        platform::EndRun(2);
    }
    for (const platform::DosFolderEntry& entry : entries) {
        if (entry.hidden && !Dosdir.ShowHidden) continue;
        // Names may hold bytes a terminal would obey.
        std::string shortName = QuotedForTerminal(entry.shortName) + (entry.directory ? "\\" : "");
        if (shortName.size() < 13) shortName.resize(13, ' ');
        Write(shortName + " " + QuotedForTerminal(entry.hostName) + (entry.directory ? "/" : "") + "\n");
    }
}
