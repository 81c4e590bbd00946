// dosdir end to end: a folder listed with the short names the programs see.
#include <gtest/gtest.h>

#include "tests/run_program.h"

namespace {

using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(DosdirTest, ListsShortNamesBesideHostNamesSortedLikeTheSearch) {
    SKIP_ON_WINDOWS(testing_support::kOwnAliases);
    TempDir dir;
    for (const char* name : {"Letter to Bob.wp5", "LETTER~1.WP5", "memo.doc", "MEMO.DOC", "WordPerfect5_0.wp", ".hidden"}) {
        WriteFile(dir / name, fixture::TextBytes("x"));
    }
    testing_support::MakeFolder((dir / "My Documents"));
    RunResult run = testing_support::Run(DOSDIR_PATH, {dir.path}, "/");
    EXPECT_EQ(run.out,
              "LETTER~1.WP5  LETTER~1.WP5\n"
              "LETTER~2.WP5  Letter to Bob.wp5\n"
              "MEMO.DOC      MEMO.DOC\n"
              "MEMO.DOC      memo.doc\n"
              "MYDOCU~1\\     My Documents/\n"
              "WORDPE~1.WP   WordPerfect5_0.wp\n");
    EXPECT_EQ(run.exitCode, 0);

    run = testing_support::Run(DOSDIR_PATH, {"-a"}, dir.path);
    EXPECT_NE(run.out.find("HIDDEN~1      .hidden\n"), std::string::npos) << run.out;
    // A name a terminal would take as commands is shown quoted.
    TempDir odd;
    WriteFile(odd / "a\x1b[2Jb\nc.txt", fixture::TextBytes("x"));
    run = testing_support::Run(DOSDIR_PATH, {odd.path}, "/");
    EXPECT_EQ(run.out, "A__2JB~1.TXT  $'a\\E[2Jb\\nc.txt'\n");
}

// Listings on standard output, and nothing else there: messages and the
// usage of a wrong command line go to standard error.
TEST(DosdirTest, FollowsTheCommandLineConventions) {
    TempDir dir;
    testing_support::MakeFolder(dir / "-dash");
    WriteFile(dir / "-dash/in.doc", fixture::TextBytes("x"));
    struct Case {
        std::vector<std::string> words;
        int exitCode;
        std::string out;     // exact, or "" for nothing
        std::string errHas;  // a piece standard error holds, or "" for nothing
    };
    const std::string usageLine = "usage: dosdir [-a] [--] [FOLDER]\n";
    const std::vector<Case> cases = {
        {{"--help"}, 0, "usage", ""},
        {{"-h"}, 0, "usage", ""},
        {{"--version"}, 0, "dosdir " WP_VERSION "\n", ""},
        {{"--", "-dash"}, 0, "IN.DOC        in.doc\n", ""},
        {{"-a", "--", "-dash"}, 0, "IN.DOC        in.doc\n", ""},
        {{"-x"}, 2, "", "dosdir: unknown option -x\n" + usageLine},
        {{"-dash"}, 2, "", "dosdir: unknown option -dash\n"},
        {{".", "-dash"}, 2, "", "dosdir: unknown option -dash\n"},
        {{"--", ".", "-dash"}, 2, "", "dosdir: one folder at most: -dash\n"},
        {{"no such folder"}, 2, "", "dosdir: cannot read the folder no such folder\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        RunResult run = testing_support::Run(DOSDIR_PATH, c.words, dir.path);
        EXPECT_EQ(run.exitCode, c.exitCode);
        if (c.out == "usage") {
            EXPECT_TRUE(run.out.starts_with(usageLine)) << run.out;
        } else {
            EXPECT_EQ(run.out, c.out);
        }
        if (c.errHas.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_NE(run.err.find(c.errHas), std::string::npos) << run.err;
        }
    }
}

}  // namespace
