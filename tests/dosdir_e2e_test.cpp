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
    run = testing_support::Run(DOSDIR_PATH, {"no such folder"}, dir.path);
    EXPECT_EQ(run.out, "dosdir: cannot read the folder no such folder\n");
    EXPECT_EQ(run.exitCode, 2);
}

}  // namespace
