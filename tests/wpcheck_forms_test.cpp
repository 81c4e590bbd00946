// wpcheck's records end to end: every byte of the forms against the golden
// files, each field as the schema describes it, and the exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "tests/wpcheck_support.h"
#ifdef WP_TEST_CONTAINERS
#include "tests/container_fixtures.h"
#endif
#include "wpcheck/forms.h"

namespace {

using namespace wpcheck_support;

// ---- Every byte of the three forms ----

TEST(WpcheckTest, ReportsEveryFixtureInEachFormAsTheGoldenFileHasIt) {
    TempDir dir;
    std::vector<std::string> paths = WriteFixtures(dir);
    for (const char* form : {"text", "jsonl", "csv"}) {
        SCOPED_TRACE(form);
        std::vector<std::string> arguments = {"--format", form};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        RunResult run = Wpcheck(dir.path, arguments);
        std::string golden = std::string(WP_WPCHECK_GOLDEN) + "/wpcheck." + form;
        if (std::getenv("WP_WRITE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << run.out;
        EXPECT_EQ(run.out, Golden(form));
        EXPECT_EQ(run.err, "wpcheck: GONE.DOC: No such file or directory\n");
        EXPECT_EQ(run.exitCode, 2) << "a path that cannot be read";
        for (const auto& [name, bytes] : Fixtures()) EXPECT_EQ(ReadFile(dir / name), bytes) << name << " was changed";
    }
}

// A quote in a path, which no Windows name holds and so no fixture file
// shows: doubled in a quoted CSV field, escaped in JSON.
TEST(WpcheckFormsTest, QuotesInAPathAreEscapedInEachForm) {
    const std::string path = "odd, \"name\".set";
    struct Case {
        wpcheck::Format format;
        std::string starts;
    };
    for (const Case& c : {Case{wpcheck::Format::Csv, "\"odd, \"\"name\"\".set\",,gone,"},
                          Case{wpcheck::Format::JsonLines, "{\"path\":\"odd, \\\"name\\\".set\",\"readable\":false"}}) {
        wpcheck::Sink sink;
        wpcheck::RecordSubject subject;
        subject.path = path;
        wpcheck::RecordWriter writer = wpcheck::StartRecord(c.format, sink, subject);
        wpcheck::WriteUnreadable(writer, "gone");
        EXPECT_TRUE(sink.text.starts_with(c.starts)) << sink.text;
    }
}

// With --safe-csv a field a spreadsheet would run as a formula begins with
// an apostrophe; a negative number, and every field without the option,
// stays as it is.
TEST(WpcheckFormsTest, SafeCsvKeepsFormulasFromSpreadsheets) {
    struct Case {
        std::string path;
        std::string safe;  // the path's field under --safe-csv
    };
    const Case cases[] = {
        {"=1+1", "\"'=1+1\""}, {"+1", "\"'+1\""}, {"-x", "\"'-x\""}, {"@SUM(1)", "\"'@SUM(1)\""},
        {"\tA", "\"'\tA\""},   {"-12", "-12"},    {"a=b", "a=b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        for (bool safe : {false, true}) {
            for (wpcheck::Format format : {wpcheck::Format::Csv, wpcheck::Format::Droid}) {
                wpcheck::Sink sink;
                sink.safeFields = safe;
                wpcheck::RecordSubject subject;
                subject.path = c.path;
                wpcheck::RecordWriter writer = wpcheck::StartRecord(format, sink, subject);
                wpcheck::WriteUnreadable(writer, "=gone");
                std::string field = !safe ? (format == wpcheck::Format::Csv ? c.path : "\"" + c.path + "\"")
                                          : (format == wpcheck::Format::Csv || c.safe.front() == '"' ? c.safe : "\"" + c.safe + "\"");
                if (format == wpcheck::Format::Csv) {
                    EXPECT_TRUE(sink.text.starts_with(field + ",,")) << sink.text;
                    EXPECT_NE(sink.text.find(safe ? ",\"'=gone\"," : ",=gone,"), std::string::npos) << sink.text;
                } else {
                    // DROID's NAME column: the path's last name.
                    EXPECT_NE(sink.text.find("," + field + ","), std::string::npos) << sink.text;
                }
            }
        }
    }
    // The option reaches every row of a run.
    testing_support::TempDir dir;
    testing_support::WriteFile(dir / "=X", fixture::Bytes{1});
    RunResult run = Wpcheck(dir.path, {"--format", "csv", "--safe-csv", "=X"});
    EXPECT_NE(run.out.find("\r\n\"'=X\",1,"), std::string::npos) << run.out;
}

// PRONOM's identifier and MIME type come from its byte signatures alone:
// the file type, the version, the product where a signature names it, and
// bytes 14 and 15 for the 5.x documents; whatever wpcheck itself reads.
TEST(WpcheckTest, NamesThePronomFormatWhoseSignatureTheFirstBytesMatch) {
    constexpr const char* kWp = "application/vnd.wordperfect";
    auto header = [](std::uint8_t product, std::uint8_t type, std::uint8_t major, std::uint8_t minor) {
        return PrefixFile{.product = product, .fileType = type, .majorVersion = major, .minorVersion = minor};
    };
    PrefixFile reserved = header(1, fixture::kDocument, 0, 0);
    reserved.reserved = 0x0100;
    Bytes cut = fixture::Build(header(1, fixture::kDocument, 0, 0));
    cut.resize(15);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* puid;  // null: none
        const char* mime;
    };
    const std::vector<Case> cases = {
        {"WP50.DOC", fixture::Build(header(1, fixture::kDocument, 0, 0)), "x-fmt/393", kWp},
        {"OTHER50.DOC", fixture::Build(header(7, fixture::kDocument, 0, 0)), "x-fmt/393", kWp},  // any product
        {"WP51.DOC", fixture::Build(header(1, fixture::kDocument, 0, 1)), "x-fmt/394", kWp},
        {"WP52.DOC", fixture::Build(header(1, fixture::kDocument, 0, 2)), nullptr, nullptr},  // no signature
        {"RESERVED.DOC", fixture::Build(reserved), nullptr, nullptr},
        {"WP60.WPD", fixture::Build(header(1, fixture::kDocument, 2, 0)), "x-fmt/44", kWp},
        {"WP62.WPD", fixture::Build(header(1, fixture::kDocument, 2, 2)), "x-fmt/44", kWp},
        {"WP63.WPD", fixture::Build(header(1, fixture::kDocument, 2, 3)), nullptr, nullptr},
        {"OTHER60.WPD", fixture::Build(header(2, fixture::kDocument, 2, 0)), nullptr, nullptr},
        {"WPG1.WPG", fixture::Build(header(1, 0x16, 1, 0)), "x-fmt/395", nullptr},
        {"WPG2.WPG", fixture::Build(header(1, 0x16, 2, 0)), "fmt/1042", nullptr},
        {"SETUP.SET", fixture::Build(header(1, fixture::kSetup, 0, 0)), nullptr, nullptr},
        {"CUT.DOC", cut, nullptr, nullptr},
        {"PLAIN.TXT", fixture::TextBytes("plain text\n"), nullptr, nullptr},
    };
    TempDir dir;
    std::vector<std::string> arguments = {"--format", "jsonl"};
    for (const Case& c : cases) {
        WriteFile(dir / c.name, c.bytes);
        arguments.push_back(c.name);
    }
    RunResult run = Wpcheck(dir.path, arguments);
    std::istringstream lines(run.out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        json record = json::parse(line);
        EXPECT_EQ(record["path"], c.name);
        EXPECT_EQ(record["puid"], c.puid == nullptr ? json() : json(c.puid));
        EXPECT_EQ(record["mime"], c.mime == nullptr ? json() : json(c.mime));
    }
}

// The hashes asked for, each once and in the order asked, over the whole
// file: across the pieces it is read in, of an empty file, and none of a
// file that cannot be read.
TEST(WpcheckTest, GivesTheFixityHashesAskedForOfEveryFile) {
    TempDir dir;
    Bytes counted(600000);
    for (std::size_t i = 0; i < counted.size(); ++i) counted[i] = static_cast<std::uint8_t>(i % 251);
    WriteFile(dir / "COUNTED.BIN", counted);
    WriteFile(dir / "EMPTY.BIN", {});
    RunResult run = Wpcheck(dir.path, {"--format", "jsonl", "--hash", "sha256,md5", "--hash", "sha1", "--hash", "sha512",
                                       "--hash", "md5", "COUNTED.BIN", "EMPTY.BIN", "GONE.BIN"});
    std::istringstream lines(run.out);
    std::vector<json> records;
    std::string first;
    for (std::string line; std::getline(lines, line);) {
        if (records.empty()) first = line;
        records.push_back(json::parse(line));
    }
    ASSERT_EQ(records.size(), 3u);
    EXPECT_TRUE(first.ends_with(
              ",\"hashes\":{\"sha256\":\"3eec6f2df36b88a1a97c03224253e9d0c59f2696ff7b145203a5d43c736bc7e0\","
              "\"md5\":\"386e1f539b63d1f381677b9820b7124f\","
              "\"sha1\":\"1ab6ea3ecc1b7afaad799e169fa127325bfd3dc2\","
              "\"sha512\":\"9edd63a6630cc2e9df79372b63d8f6f62f6f242ec36bd195f251e95d5816247d503ea3d29780341d"
              "53760b85f1168319d09db540174f350998d184d54ef8f251\"}}")) << first;
    EXPECT_EQ(records[1]["hashes"]["sha256"], "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_TRUE(records[2]["hashes"].is_null());
    // A column each in CSV, after the others; none without --hash.
    RunResult csv = Wpcheck(dir.path, {"--format", "csv", "--hash", "sha1,md5", "EMPTY.BIN"});
    EXPECT_TRUE(csv.out.starts_with(FormatHeadFor({"sha1", "md5"}))) << csv.out;
    EXPECT_TRUE(csv.out.ends_with(",da39a3ee5e6b4b0d3255bfef95601890afd80709,d41d8cd98f00b204e9800998ecf8427e\r\n")) << csv.out;
    EXPECT_EQ(Wpcheck(dir.path, {"--format", "jsonl", "EMPTY.BIN"}).out.find("hashes"), std::string::npos);
    EXPECT_EQ(Wpcheck(dir.path, {"--hash", "crc32", "EMPTY.BIN"}).exitCode, 2);
}

// --only-findings leaves out, whole, the records of files without
// findings, and keeps every other record as it is, in its order.
TEST(WpcheckTest, OnlyFindingsKeepsTheRecordsWithFindingsOrErrors) {
    TempDir dir;
    std::vector<std::string> arguments = WriteFixtures(dir);
    arguments.insert(arguments.begin(), {"--format", "jsonl"});
    RunResult all = Wpcheck(dir.path, arguments);
    std::string expected;
    std::istringstream lines(all.out);
    for (std::string line; std::getline(lines, line);) {
        json record = json::parse(line);
        if (!record["findings"].empty() || !record["error"].is_null()) expected += line + "\n";
    }
    arguments.insert(arguments.begin(), "--only-findings");
    RunResult some = Wpcheck(dir.path, arguments);
    EXPECT_EQ(some.out, expected);
    EXPECT_NE(some.out.find("LOOP.DOC"), std::string::npos);
    EXPECT_EQ(some.out.find("\"SOUND.SET\""), std::string::npos);
    EXPECT_EQ(some.exitCode, all.exitCode);
    EXPECT_EQ(some.err, all.err);
}

// The summary counts every file, those --only-findings leaves out too,
// by the identifier PRONOM gives, by wpcheck's own reading, and by finding.
TEST(WpcheckTest, SummaryCountsTheFilesByFormatAndFinding) {
    TempDir dir;
    auto sound = [](PrefixFile file) {
        file.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x80)}}}};
        return fixture::Build(file);
    };
    WriteFile(dir / "WP50.DOC", sound(PrefixFile{}));
    WriteFile(dir / "WP51.DOC", sound(PrefixFile{.minorVersion = 1}));
    WriteFile(dir / "SETUP.SET", sound(PrefixFile{.fileType = fixture::kSetup}));
    PrefixFile loop;
    loop.blocks = {{.packets = FourPackets(0x100, 0x90), .next = 16}};
    WriteFile(dir / "LOOP.DOC", fixture::Build(loop));
    WriteFile(dir / "NOTES.TXT", fixture::TextBytes("plain"));
    const std::vector<std::string> files = {"WP50.DOC", "WP51.DOC", "SETUP.SET", "LOOP.DOC", "NOTES.TXT", "GONE.DOC"};
    const std::string tables =
        "  by PRONOM identifier:\n"
        "    none       2\n"
        "    x-fmt/393  2\n"
        "    x-fmt/394  1\n"
        "  by product and file type:\n"
        "    WordPerfect Document  3\n"
        "    WordPerfect Setup     1\n"
        "    not a WPC file        1\n"
        "  files by finding:\n"
        "    chain-loop (damage)      1\n"
        "    no-document-text (note)  3\n";
    // Each file is read once, whole, and once more for its hash where its
    // record is kept.
    std::uint64_t bytes = 0;
    std::uint64_t withFindings = 0;
    for (const std::string& file : files) {
        std::uint64_t size = file == "GONE.DOC" ? 0 : testing_support::ReadFile(dir / file).size();
        bytes += size;
        withFindings += file == "SETUP.SET" || file == "NOTES.TXT" ? 0 : size;
    }
    for (bool onlyFindings : {false, true}) {
        for (bool hashed : {false, true}) {
            SCOPED_TRACE(std::string(onlyFindings ? "only findings" : "every record") + (hashed ? ", hashed" : ""));
            std::vector<std::string> arguments = {"--summary", "--format", "csv"};
            if (onlyFindings) arguments.push_back("--only-findings");
            if (hashed) arguments.insert(arguments.end(), {"--hash", "md5"});
            arguments.insert(arguments.end(), files.begin(), files.end());
            RunResult run = Wpcheck(dir.path, arguments);
            std::regex head(
                "wpcheck: GONE.DOC: No such file or directory\n"
                "wpcheck: 5 files checked, 1 error, 0 skipped, " + std::to_string(bytes + (!hashed ? 0 : onlyFindings ? withFindings : bytes)) +
                " bytes read in [0-9]+\\.[0-9] s\n");
            std::smatch found;
            ASSERT_TRUE(std::regex_search(run.err, found, head) && found.position() == 0) << run.err;
            EXPECT_EQ(run.err.substr(static_cast<std::size_t>(found.length())), tables);
        }
    }
}

// DROID's columns in their order, a hash column named for its algorithm,
// and a row each in the walk's order: the format from the signatures, or
// none; the extension against the format's; the time it was last written,
// before 1970 too; why a path was not read.
TEST(WpcheckTest, WritesDroidsColumnsWithEveryFieldQuoted) {
    using Row = std::vector<std::string>;
    struct Case {
        std::string name;
        Bytes bytes;
        std::int64_t written;  // seconds from 1970; 0: as made
        std::string uriName;   // the name as the URI writes it
        Row fields;            // from METHOD on, the hash left out
    };
    PrefixFile wp51{.minorVersion = 1};
    wp51.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x80)}}}};
    Bytes graphics = fixture::Build(PrefixFile{.fileType = 0x16, .majorVersion = 1});
    const Row wp51Format = {"1", "x-fmt/394", "application/vnd.wordperfect", "WordPerfect for MS-DOS/Windows Document", "5.1",
                            "note", "no-document-text", "false"};
    auto with = [](Row head, const Row& tail) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    const std::vector<Case> all = {
        {"WP51.DOC", fixture::Build(wp51), 981173106, "WP51.DOC",  // 2001-02-03 04:05:06 UTC
         with({"Signature", "Done", "68", "File", "doc", "2001-02-03T04:05:06", "false"}, wp51Format)},
        {"A~1.WP51", fixture::Build(wp51), -14182940, "A~1.WP51",  // 1969-07-20 20:17:40 UTC
         with({"Signature", "Done", "68", "File", "wp51", "1969-07-20T20:17:40", "false"}, wp51Format)},
        {"a \"b\".wpg", graphics, 0, "a%20%22b%22.wpg",
         {"Signature", "Done", "16", "File", "wpg", "", "false", "1", "x-fmt/395", "", "WordPerfect Graphics Metafile", "1.0",
          "", "", "false"}},
        {"PICTURE.DOC", graphics, 0, "PICTURE.DOC",
         {"Signature", "Done", "16", "File", "doc", "", "true", "1", "x-fmt/395", "", "WordPerfect Graphics Metafile", "1.0",
          "", "", "false"}},
        {"NOTES.TXT", fixture::TextBytes("plain"), 0, "NOTES.TXT",
         {"", "Done", "5", "File", "txt", "", "false", "0", "", "", "", "", "", "", "false"}},
        {"GONE.DOC", {}, 0, "GONE.DOC", {"", "Not found", "", "File", "doc", "", "", "", "", "", "", "", "", "", ""}},
    };
    TempDir dir;
    std::vector<Case> cases;
    std::vector<std::string> arguments = {"--format", "droid", "--hash", "md5"};
    for (const Case& c : all) {
        if (!HostKeepsName(c.name)) continue;
        cases.push_back(c);
        arguments.push_back(c.name);
        if (c.name == "GONE.DOC") continue;
        WriteFile(dir / c.name, c.bytes);
        if (c.written != 0) {
            auto when = std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(c.written)));
            std::filesystem::last_write_time(dir / c.name, when);
        }
    }
    RunResult run = Wpcheck(dir.path, arguments);
    std::vector<Row> rows = DroidRows(run.out);
    ASSERT_EQ(rows.size(), cases.size() + 1) << run.out;
    EXPECT_EQ(rows[0], (Row{"ID", "PARENT_ID", "URI", "FILE_PATH", "NAME", "METHOD", "STATUS", "SIZE", "TYPE", "EXT",
                            "LAST_MODIFIED", "EXTENSION_MISMATCH", "MD5_HASH", "FORMAT_COUNT", "PUID", "MIME_TYPE",
                            "FORMAT_NAME", "FORMAT_VERSION", "WPCHECK_SEVERITY", "WPCHECK_FINDINGS", "DELETED"}));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        Row& row = rows[i + 1];
        ASSERT_EQ(row.size(), rows[0].size());
        EXPECT_EQ(Row(row.begin(), row.begin() + 2), (Row{std::to_string(i + 1), ""}));
        EXPECT_EQ(row[4], c.name);
        EXPECT_EQ(Slashed(row[3]), Slashed(dir / c.name));
        EXPECT_TRUE(row[2].starts_with("file:/") && row[2].ends_with("/" + c.uriName)) << row[2];
        if (c.written == 0) row[10] = "";  // the time the file was made
        row.erase(row.begin() + 12);       // the hash
        EXPECT_EQ(Row(row.begin() + 5, row.end()), c.fields);
    }
}

// A walk in DROID's columns lists each folder it goes into before what the
// folder holds, whose PARENT_ID is the folder's.
TEST(WpcheckTest, DroidRowsOfAWalkNameEachEntrysFolder) {
    TempDir dir;
    testing_support::MakeFolder(dir / "tree");
    testing_support::MakeFolder(dir / "tree/sub");
    PrefixFile setup{.fileType = fixture::kSetup};
    WriteFile(dir / "tree/A.SET", fixture::Build(setup));
    WriteFile(dir / "tree/sub/B.SET", fixture::Build(setup));
    std::vector<std::vector<std::string>> rows = DroidRows(Wpcheck(dir.path, {"-r", "--format", "droid", "tree"}).out);
    ASSERT_EQ(rows.size(), 5u);
    // ID, PARENT_ID, NAME, TYPE
    std::vector<std::vector<std::string>> picked;
    for (std::size_t i = 1; i < rows.size(); ++i) picked.push_back({rows[i][0], rows[i][1], rows[i][4], rows[i][8]});
    EXPECT_EQ(picked, (std::vector<std::vector<std::string>>{{"1", "", "tree", "Folder"},
                                                             {"2", "1", "A.SET", "File"},
                                                             {"3", "1", "sub", "Folder"},
                                                             {"4", "3", "B.SET", "File"}}));
}

// Where a document's text is said to begin, against the prefix it follows:
// a summary of 20 bytes at 66, the text of 4 at 86.
TEST(WpcheckTest, TheTextsPlaceIsCheckedAgainstThePrefix) {
    using Found = std::vector<std::pair<std::string, std::string>>;  // code, message
    const std::string said = "the document text is said to begin at offset ";
    struct Case {
        std::int32_t at;
        Found found;  // but a repair's
    } cases[] = {
        {86, {}},
        {3, {{"document-offset-in-prefix", said + "3 hex, inside the header"}}},
        {65, {{"document-offset-in-prefix", said + "41 hex, inside the index block at 10 hex"}}},
        {67, {{"document-offset-in-prefix", said + "43 hex, inside the data of packet 1.1"}}},
        {87, {{"unreached-bytes", "1 byte before the document text no entry reaches, in 1 stretch: the first from 56 to 57 hex"}}},
        {90, {{"no-document-text", said + "5A hex, the end of the file: there is none"},
              {"unreached-bytes", "4 bytes before the document text no entry reaches, in 1 stretch: the first from 56 to 5A hex"}}},
        {91, {{"document-offset-past-end", said + "5B hex, behind the end of the file"}}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        PrefixFile file{.documentOffset = c.at};
        file.blocks = {{.packets = {{.type = 1, .data = Pattern(20, 1)}}}};
        file.text = fixture::TextBytes("text");
        WriteFile(dir / "IN.DOC", fixture::Build(file));
        json record = json::parse(Wpcheck(dir.path, {"--format", "jsonl", "IN.DOC"}).out);
        Found found;
        for (const json& finding : record["findings"]) {
            if (finding["code"] != "repair-stops") found.emplace_back(finding["code"], finding["message"]);
        }
        EXPECT_EQ(found, c.found);
    }
}

// An output that cannot be written fails the run, whatever was to go there:
// the CSV and DROID forms' header alone, or a record.
TEST(WpcheckTest, AFullOutputIsAFailureInEveryForm) {
    SKIP_ON_WINDOWS("needs /dev/full, which only a POSIX host has");
    TempDir dir;
    WriteFixtures(dir);
    testing_support::RunOptions full;
    full.standardOutput = testing_support::StandardOutput::File;
    full.stdoutTo = "/dev/full";
    for (const char* form : {"text", "jsonl", "csv", "droid"}) {
        for (const char* file : {"SOUND.SET", "LOOP.DOC"}) {
            SCOPED_TRACE(std::string(form) + " " + file);
            RunResult run = Wpcheck(dir.path, {"--format", form, "--only-findings", file}, full);
            // A sound file leaves the text and JSON forms nothing to write.
            bool nothing = std::string(file) == "SOUND.SET" && (std::string(form) == "text" || std::string(form) == "jsonl");
            EXPECT_EQ(run.exitCode, nothing ? 0 : 2);
            EXPECT_EQ(run.err, nothing ? "" : "wpcheck: cannot write the output\n");
        }
    }
}

TEST(WpcheckTest, ExitStatusTellsSoundFilesFromFindingsFromFailures) {
    TempDir dir;
    WriteFixtures(dir);
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        {{"SOUND.SET", "NOTES.TXT", "PRINTER.PRS"}, 0},
        {{"SOUND.SET", "DELETED.DOC"}, 0},  // notes alone
        {{"SOUND.SET", "LOOP.DOC"}, 1},
        {{"CUT.DOC"}, 1},  // a next block past the end
        {{"LOOP.DOC", "GONE.DOC"}, 2},
        {{"--format", "xml", "SOUND.SET"}, 2},
        {{"--no-such-option", "SOUND.SET"}, 2},
        {{}, 2},
        {{"."}, 2},  // a folder without -r
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        std::vector<std::string> arguments = {"--format", "csv"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(Wpcheck(dir.path, arguments).exitCode, c.exitCode);
    }
    RunResult version = Wpcheck(dir.path, {"--version"});
    EXPECT_EQ(version.out, "wpcheck " WP_VERSION "\n");
    EXPECT_EQ(version.exitCode, 0);
    RunResult help = Wpcheck(dir.path, {"--help"});
    EXPECT_NE(help.out.find("--format"), std::string::npos);
    EXPECT_EQ(help.exitCode, 0);
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
    // The command line's own messages say whose they are.
    EXPECT_EQ(Wpcheck(dir.path, {}).err, "wpcheck: PATH is required\nRun with --help for more information.\n");
    EXPECT_TRUE(Wpcheck(dir.path, {"--no-such-option", "SOUND.SET"}).err.starts_with("wpcheck: "));
}

// Standard output is no terminal here: the form is JSON lines, and no
// progress line comes.
TEST(WpcheckTest, WritesJsonLinesWhenTheOutputIsNoTerminal) {
    TempDir dir;
    WriteFixtures(dir);
    RunResult run = Wpcheck(dir.path, {"SOUND.SET"});
    EXPECT_EQ(run.out, Wpcheck(dir.path, {"--format", "jsonl", "SOUND.SET"}).out);
    EXPECT_EQ(run.err, "");
}

// A shard's name in every record, in every form, whether the file could be
// read or not; and nothing else of the output changes.
TEST(WpcheckTest, AShardIdIsWrittenIntoEveryRecord) {
    TempDir dir;
    WriteFixtures(dir);
    std::vector<std::string> paths = {"SOUND.SET", "MISSING.DOC"};
    auto run = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        return Wpcheck(dir.path, arguments).out;
    };
    std::string plain = run({"--format", "jsonl"});
    std::string tagged = run({"--format", "jsonl", "--shard-id", "shard-7"});
    std::string expected;
    for (std::size_t start = 0, end; start < plain.size(); start = end + 1) {
        end = plain.find('\n', start);
        std::string line = plain.substr(start, end - start);
        std::size_t path = line.find("\",\"") + 1;  // behind the path's value
        expected += line.substr(0, path) + ",\"shard\":\"shard-7\"" + line.substr(path) + "\n";
    }
    EXPECT_EQ(tagged, expected);
    std::string csv = run({"--format", "csv", "--shard-id", "shard-7"});
    std::string plainCsv = run({"--format", "csv"});
    std::string expectedCsv;
    for (std::size_t start = 0, end; start < plainCsv.size(); start = end + 2) {
        end = plainCsv.find("\r\n", start);
        expectedCsv += plainCsv.substr(start, end - start) + (start == 0 ? ",shard" : ",shard-7") + "\r\n";
    }
    EXPECT_EQ(csv, expectedCsv);
    std::string text = run({"--format", "text", "--shard-id", "shard-7"});
    EXPECT_NE(text.find("SOUND.SET\n  shard shard-7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MISSING.DOC\n  shard shard-7\n"), std::string::npos) << text;
    // An empty name is a name.
    for (const json& record : JsonLines(run({"--format", "jsonl", "--shard-id", ""}))) EXPECT_EQ(record["shard"], "");
    RunResult droid = Wpcheck(dir.path, {"--format", "droid", "--shard-id", "x", "SOUND.SET"});
    EXPECT_EQ(droid.exitCode, 2);
    EXPECT_EQ(droid.err, "wpcheck: --shard-id: DROID's columns have none for it\n");
}


// ---- The JSON fields, as the schema describes them ----

// Checks a value against the part of JSON Schema the schema file uses;
// returns what does not fit, or nothing.
std::string Misfit(const json& value, const json& schema, const json& root, const std::string& where) {
    if (schema.contains("$ref")) {
        std::string ref = schema["$ref"];
        std::string misfit = Misfit(value, root["$defs"][ref.substr(ref.rfind('/') + 1)], root, where);
        if (!misfit.empty()) return misfit;
    }
    if (schema.contains("oneOf")) {
        int fits = 0;
        for (const json& choice : schema["oneOf"]) fits += Misfit(value, choice, root, where).empty() ? 1 : 0;
        return fits == 1 ? "" : where + ": fits " + std::to_string(fits) + " of its choices";
    }
    if (schema.contains("const") && value != schema["const"]) return where + ": is not " + schema["const"].dump();
    if (schema.contains("enum") && std::find(schema["enum"].begin(), schema["enum"].end(), value) == schema["enum"].end()) {
        return where + ": is none of " + schema["enum"].dump();
    }
    if (schema.contains("type")) {
        json types = schema["type"].is_array() ? schema["type"] : json::array({schema["type"]});
        bool fits = false;
        for (const std::string type : types) {
            fits = fits || (type == "null" && value.is_null()) || (type == "boolean" && value.is_boolean()) ||
                   (type == "integer" && value.is_number_integer()) || (type == "string" && value.is_string()) ||
                   (type == "array" && value.is_array()) || (type == "object" && value.is_object());
        }
        if (!fits) return where + ": is not of type " + types.dump();
    }
    if (schema.contains("minimum") && value.is_number() && value < schema["minimum"]) return where + ": is below its minimum";
    if (value.is_object() && schema.contains("properties")) {
        for (const std::string name : schema.value("required", json::array())) {
            if (!value.contains(name)) return where + ": has no " + name;
        }
        for (auto field = value.begin(); field != value.end(); ++field) {
            const std::string& name = field.key();
            if (!schema["properties"].contains(name)) {
                if (schema.value("additionalProperties", true)) continue;
                return where + ": has " + name + ", which is not described";
            }
            std::string misfit = Misfit(field.value(), schema["properties"][name], root, where + "." + name);
            if (!misfit.empty()) return misfit;
        }
    }
    if (value.is_array() && schema.contains("items")) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            std::string misfit = Misfit(value[i], schema["items"], root, where + "[" + std::to_string(i) + "]");
            if (!misfit.empty()) return misfit;
        }
    }
    return {};
}

TEST(WpcheckTest, EveryObjectFitsTheSchemaAndEveryFindingCodeIsDescribed) {
    json schema = json::parse(TextFile(WP_WPCHECK_SCHEMA));
    ASSERT_TRUE(schema.contains("$defs"));
    // A schema that takes anything proves nothing: it must refuse these.
    EXPECT_NE(Misfit(json::parse(R"({"path":"x","extra":1})"), schema, schema, "$"), "");
    EXPECT_NE(Misfit(json::parse(R"({"code":"no-such-code","message":"m"})"), schema["$defs"]["finding"], schema, "$"), "");

    TempDir dir;
    std::vector<std::string> arguments = WriteFixtures(dir);
#ifdef _WIN32
    const std::string corpus = std::string("Z:") + WP_CORPUS;  // wine's drive for the root of the host
#else
    const std::string corpus = WP_CORPUS;
#endif
    arguments.insert(arguments.begin(), {"--format", "jsonl", "--hash", "sha1", "-r", corpus});
    RunResult run = Wpcheck(dir.path, arguments);
    std::istringstream lines(run.out);
    std::string line;
    std::set<std::string> codes;
    int objects = 0;
    while (std::getline(lines, line)) {
        json object = json::parse(line);
        EXPECT_EQ(Misfit(object, schema, schema, "$"), "") << line;
        for (const json& finding : object["findings"]) codes.insert(finding["code"]);
        ++objects;
    }
    EXPECT_GT(objects, 50);
    // With copies made of the damaged ones, and libwpd's verdicts where the
    // build has the reader.
    std::vector<std::string> salvaging = arguments;
    salvaging.insert(salvaging.begin(), {"--repair-into", "copies"});
#ifdef WP_TEST_READER
    salvaging.insert(salvaging.begin(), "--reader");
#endif
    std::istringstream salvaged(Wpcheck(dir.path, salvaging).out);
    int copies = 0;
    while (std::getline(salvaged, line)) {
        json object = json::parse(line);
        EXPECT_EQ(Misfit(object, schema, schema, "$"), "") << line;
        copies += object.contains("salvage") && object["salvage"].is_object() && object["salvage"]["copy"].is_string() ? 1 : 0;
    }
    EXPECT_GT(copies, 5);
#ifdef WP_TEST_CONTAINERS
    // Containers opened: a member's fields and a container's, a deleted
    // file of a disk image, a web archive's record, one cut short, a zip
    // whose members overlap, and one whose member's CRC-32 does not match.
    using container_fixture::Kind;
    fixture::Bytes setup = fixture::Build(PrefixFile{.fileType = fixture::kSetup, .blocks = {{.packets = {{.type = 1, .data = {1}}}}}});
    fixture::Bytes tar = container_fixture::Archive(Kind::Tar, {{"A/ONE.SET", setup}, {"B/TWO.SET", fixture::Pattern(5000, 1)}});
    WriteFile(dir / "whole.tar", tar);
    WriteFile(dir / "cut.tar", fixture::Bytes(tar.begin(), tar.begin() + 2048 + 512 + 100));  // in B/TWO.SET's bytes
    WriteFile(dir / "site.warc", container_fixture::Warc({{"resource", "http://example.org/ONE.SET", "application/octet-stream", setup}}, false));
    std::string error;
    fixture::Bytes floppy = container_fixture::Floppy(dir.path, {{"ONE.SET", setup}, {"GONE.SET", setup}}, {"GONE.SET"}, error);
    ASSERT_FALSE(floppy.empty()) << error;
    WriteFile(dir / "floppy.img", floppy);
    WriteFile(dir / "bomb.zip", container_fixture::StoredZip({{"ONE.SET", setup}, {"TWO.SET", setup}}, true));
    fixture::Bytes changed = container_fixture::StoredZip({{"ONE.SET", setup}}, false);
    changed[30 + 7 + 20] ^= 1;  // a byte of ONE.SET's, behind its local header and name
    WriteFile(dir / "changed.zip", changed);
    // And a raw dump, a document carved from its second sector, full to
    // the picture that follows it.
    fixture::Bytes document = fixture::Build(PrefixFile{.blocks = {{.packets = {{.type = 1, .data = {1}}}}}, .text = fixture::Pattern(2000, 'a')});
    document.resize(4 * 512, 'z');
    fixture::Bytes dump(8 * 512, 0);
    std::copy(document.begin(), document.end(), dump.begin() + 512);
    const std::uint8_t picture[] = {0xFF, 0xD8, 0xFF, 0xE0};
    std::copy(std::begin(picture), std::end(picture), dump.begin() + 5 * 512);
    WriteFile(dir / "dump.bin", dump);
    std::istringstream opened(Wpcheck(dir.path, {"-z", "--carve", "--format", "jsonl", "whole.tar", "cut.tar", "site.warc", "floppy.img",
                                                 "bomb.zip", "changed.zip", "dump.bin"})
                                  .out);
    std::set<std::string> keys;
    while (std::getline(opened, line)) {
        json object = json::parse(line);
        EXPECT_EQ(Misfit(object, schema, schema, "$"), "") << line;
        for (const json& finding : object["findings"]) codes.insert(finding["code"]);
        for (auto field = object.begin(); field != object.end(); ++field) keys.insert(field.key());
    }
    for (const char* key : {"containers", "container", "shortName", "deleted", "targetUri", "carved", "carvedAt", "carvedEnd"}) {
        EXPECT_TRUE(keys.count(key)) << key;
    }
#else
    // No container is opened on this host.
    codes.insert("container-damaged");
    codes.insert("zip-overlap");
    codes.insert("member-damaged");
    codes.insert("carved-may-be-cut");
#endif
    // A chain longer than the overlap checks follow: 65537 blocks of four
    // packets of one byte each.
    PrefixFile longChain;
    longChain.blocks.assign(65537, {.packets = {{.type = 1, .data = {1}}, {.type = 1, .data = {2}}, {.type = 1, .data = {3}},
                                                {.type = 1, .data = {4}}}});
    WriteFile(dir / "LONG.DOC", fixture::Build(longChain));
    std::string row = Wpcheck(dir.path, {"--format", "csv", "LONG.DOC"}).out;
    row = row.substr(row.find("\r\n") + 2);
    std::vector<std::string> fields;
    for (std::size_t start = 0, comma; start <= row.size(); start = comma + 1) {
        comma = std::min(row.find(',', start), row.size());
        fields.push_back(row.substr(start, comma - start));
    }
    ASSERT_GT(fields.size(), 11u) << row;
    std::istringstream longCodes(fields[11]);
    for (std::string code; std::getline(longCodes, code, ';');) codes.insert(code);
    EXPECT_TRUE(codes.count("checks-limited")) << fields[11];
    EXPECT_EQ(fields[14], "no") << "checks cut short are no damage of the file";
    // The fixtures and corpora between them show every code the schema has.
    std::set<std::string> described;
    for (const json& choice : schema["$defs"]["finding"]["properties"]["code"]["oneOf"]) described.insert(choice["const"]);
    EXPECT_EQ(codes, described);
    // The man page names each of them too.
    std::string manual = TextFile(WP_WPCHECK_MANUAL);
    for (const std::string& code : described) {
        std::string roff = std::regex_replace(code, std::regex("-"), "\\-");
        EXPECT_NE(manual.find(".B " + roff + "\n"), std::string::npos) << code;
    }
}


}  // namespace
