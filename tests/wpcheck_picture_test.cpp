// wpcheck's picture end to end: a few files drawn as their golden pictures
// have them, each well-formed and rendered to PNG, and the picture of a
// huge chain kept small.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/wpcheck_support.h"

namespace {

using fixture::Bytes;
using fixture::Pattern;
using fixture::PrefixFile;
using fixture::TextBytes;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;
using wpcheck_support::TextFile;
using wpcheck_support::Wpcheck;
using namespace std::string_view_literals;

bool HasProgram(const std::string& name) { return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0; }

struct PictureCase {
    std::string name;
    Bytes bytes;
    int exitCode;  // wpcheck's: 1 where the file has damage
};

std::vector<PictureCase> Cases() {
    // A letter laid out as a repair would write it: nothing to find, nothing
    // to change.
    PrefixFile sound;
    sound.blocks = {{.packets = {{.type = 1, .data = TextBytes("Summary: a sound letter")},
                                 {.type = 3, .data = Pattern(12, 0x30)},
                                 {.type = 0x100, .data = TextBytes("Body text style")},
                                 {.type = 0x101, .data = TextBytes("Heading style")}}}};
    sound.text = TextBytes("Dear reader,\r\nthis letter is sound from its header to its last line.\r\n");

    // Two full blocks, the second leading back to the first.
    std::vector<fixture::Packet> first, second;
    for (std::uint16_t i = 0; i < 4; ++i) {
        first.push_back({.type = static_cast<std::uint16_t>(0x100 + i), .data = Pattern(6, 0x10)});
        second.push_back({.type = static_cast<std::uint16_t>(0x104 + i), .data = Pattern(6, 0x20)});
    }
    PrefixFile loop{.minorVersion = 1};
    loop.blocks = {{.packets = first}, {.packets = second, .next = 16}};
    loop.text = TextBytes("a looped chain");

    // The text said to begin far behind the end of the file.
    PrefixFile past{.documentOffset = 0x7FFF};
    past.blocks = {{.packets = {{.type = 1, .data = TextBytes("Summary: text gone astray")}}}};
    past.text = TextBytes("the file ends long before its text was said to begin");

    // A letter a repair changes.
    PrefixFile letter = fixture::LetterARepairChanges();
    letter.text = TextBytes("Dear reader,\r\nthis is the text of the letter, which a repair moves up.\r\n");

    // A block whose link leads back to itself.
    PrefixFile self{.minorVersion = 1};
    self.blocks = {{.packets = first, .next = 16}};
    self.text = TextBytes("a block of its own");

    // A setup file that ends with its second block: the link to it leads
    // to the last byte, not past it.
    PrefixFile atEnd{.fileType = fixture::kSetup};
    atEnd.blocks = {{.packets = first}, {.packets = {}}};

    // A repair that stops part-way: a kept packet's data runs past the end
    // of the file, from inside the text; a font list before it, which a
    // repair that went through would drop.
    PrefixFile stops;
    stops.blocks = {{.packets = {{.type = 1, .data = TextBytes("Summary: cut off")}, {.type = 7, .data = Pattern(6, 0x70)},
                                 {.type = 3, .length = 100, .offset = 90}}}};
    stops.text = TextBytes("the text, and a packet in it that runs past the end");

    // More findings than a picture names: five blocks of packets that each
    // run into the header, and into each other.
    PrefixFile many;
    for (int b = 0; b < 5; ++b) {
        std::vector<fixture::Packet> intoHeader;
        for (std::uint16_t i = 0; i < 4; ++i) intoHeader.push_back({.type = 1, .length = 8, .offset = 4});
        many.blocks.push_back({.packets = intoHeader});
    }
    many.text = TextBytes("many findings");

    // A printer file: its resources behind the prefix.
    fixture::PrinterResourceFile printer;
    printer.nameBlock = fixture::NameBlock("Office Laser 12");
    printer.sections[0] = {0x20, 0x10};
    printer.lists = {{.at = fixture::FontBase(printer) + 0x30, .entrySize = 8, .entryCount = 2,
                      .fonts = {"Courier 10cpi", "Helvetica 12pt"}}};

    return {{"SOUND.DOC", fixture::Build(sound), 0},
            {"LASER.PRS", fixture::Build(printer), 0},
            {"LOOP.DOC", fixture::Build(loop), 1},
            {"PAST.DOC", fixture::Build(past), 1},
            {"LETTER.DOC", fixture::Build(letter), 0},
            {"SELF.DOC", fixture::Build(self), 1},
            {"ATEND.SET", fixture::Build(atEnd), 0},
            {"STOPS.DOC", fixture::Build(stops), 1},
            {"MANY.DOC", fixture::Build(many), 1}};
}

// Each picture is checked as a viewer would take it: well-formed XML, and
// drawn to PNG by librsvg.
void ExpectRenders(const std::string& svgPath) {
    if (HasProgram("xmllint")) {
        EXPECT_EQ(std::system(("xmllint --noout '" + svgPath + "'").c_str()), 0) << svgPath;
    }
    if (!HasProgram("rsvg-convert")) return;
    std::string png = svgPath + ".png";
    EXPECT_EQ(std::system(("rsvg-convert -o '" + png + "' '" + svgPath + "'").c_str()), 0) << svgPath;
    EXPECT_TRUE(TextFile(png).starts_with("\x89PNG")) << png;
}

TEST(WpcheckPictureTest, DrawsEachFixtureAsItsGoldenPicture) {
    TempDir dir;
    for (const PictureCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        std::string svg = c.name + ".svg";
        RunResult run = testing_support::Run(WPCHECK_PATH, {"--format", "csv", "--map", svg, c.name}, dir.path);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        std::string golden = std::string(WP_WPCHECK_GOLDEN) + "/pictures/" + svg;
        std::string drawn = TextFile(dir / svg);
        if (std::getenv("WP_WRITE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << drawn;
        EXPECT_EQ(drawn, TextFile(golden));
    }
}

// Where the build finds no xmllint or rsvg-convert, it names this test as
// skipped for want of them.
TEST(WpcheckPictureTest, EachFixturesPictureIsWellFormedAndRenders) {
    if (!HasProgram("xmllint") || !HasProgram("rsvg-convert")) GTEST_SKIP() << "needs xmllint and rsvg-convert to render the pictures";
    TempDir dir;
    for (const PictureCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / c.name, c.bytes);
        testing_support::Run(WPCHECK_PATH, {"--format", "csv", "--map", c.name + ".svg", c.name}, dir.path);
        ExpectRenders(dir / (c.name + ".svg"));
    }
}

// What each picture shows, as a person looks for it.
TEST(WpcheckPictureTest, ShowsTheAxisLabelsLinksFindingsAndTheRepairedFile) {
    TempDir dir;
    std::map<std::string, std::string> pictures;
    for (const PictureCase& c : Cases()) {
        WriteFile(dir / c.name, c.bytes);
        testing_support::Run(WPCHECK_PATH, {"--format", "csv", "--map", c.name + ".svg", c.name}, dir.path);
        pictures[c.name] = TextFile(dir / (c.name + ".svg"));
    }
    auto has = [&](const std::string& name, const std::string& piece) {
        EXPECT_NE(pictures[name].find(piece), std::string::npos) << name << " lacks " << piece;
    };
    auto lacks = [&](const std::string& name, const std::string& piece) {
        EXPECT_EQ(pictures[name].find(piece), std::string::npos) << name << " has " << piece;
    };
    // The header's fields, the axis with the file's size, a segment's label.
    has("SOUND.DOC", "WordPerfect Document, version 0.0 (WordPerfect 5.0); document text at 81 hex");
    has("SOUND.DOC", ">size 0xC7 (199 bytes)</text>");
    has("SOUND.DOC", ">0x40</text>");
    // Said in words for those who do not see it.
    has("SOUND.DOC", "role=\"img\" aria-label=\"The layout of SOUND.DOC, 199 bytes: 1 index block and 4 packets, the document text from 0x81;");
    has("SOUND.DOC", ">block 1</text>");
    has("SOUND.DOC", "The file as keldor would write it: the same bytes as the file");
    lacks("SOUND.DOC", "gap (no entry points here)");
    // A printer file's resources as such, not a gap.
    has("LASER.PRS", ">printer resources</text>");
    lacks("LASER.PRS", "gap (no entry points here)");
    // The loop drawn as damage, the arc forward as a link.
    has("LOOP.DOC", "links to 10 hex: it loops back");
    has("LOOP.DOC", ">next-block link</text>");
    has("LOOP.DOC", ">chain-loop: the index chain loops back to offset 10 hex after block 2</text>");
    // The text's place drawn past the end, with its finding there.
    has("PAST.DOC", ">past the end</text>");
    has("PAST.DOC", ">document-offset-past-end: ");
    has("SELF.DOC", "links to 10 hex: it loops back");
    lacks("ATEND.SET", "leads past the end of the file");
    has("ATEND.SET", ">next-block link</text>");
    // A repair that stops: its output as far as it goes.
    has("STOPS.DOC", ">keldor stops here</text>");
    lacks("STOPS.DOC", "fill=\"url(#dropped)\"");
    has("MANY.DOC", " more findings, in the record</text>");
    // What the repair drops and where the text moves.
    has("LETTER.DOC", "fill=\"url(#dropped)\"");
    has("LETTER.DOC", "the document text moves from 12D to 74 hex");
    has("LETTER.DOC", "the prefix goes from 301 to 116 bytes, 5 packets dropped");
    // The legend, which comes last, in the order the kinds first appear in
    // the file.
    const std::string& letter = pictures["LETTER.DOC"];
    std::size_t header = letter.rfind(">header</text>");
    std::size_t hash = letter.rfind(">formatter hash table</text>");
    std::size_t text = letter.rfind(">document text</text>");
    EXPECT_LT(header, hash);
    EXPECT_LT(hash, text);
}

// However long the chain, the picture has a bounded number of shapes.
// Drawn by columns (more packets than are drawn each), the packets a
// repair drops are hatched still.
TEST(WpcheckPictureTest, ABarDrawnByColumnsShowsWhatTheRepairDrops) {
    TempDir dir;
    PrefixFile file;
    for (int b = 0; b < 80; ++b) {
        file.blocks.push_back({.packets = {{.type = 1, .data = Pattern(4, 1)}, {.type = 7, .data = Pattern(4, 2)},
                                           {.type = 1, .data = Pattern(4, 3)}, {.type = 7, .data = Pattern(4, 4)}}});
    }
    file.text = TextBytes("the text");
    WriteFile(dir / "MANY.DOC", fixture::Build(file));
    testing_support::Run(WPCHECK_PATH, {"--format", "csv", "--map", "MANY.svg", "MANY.DOC"}, dir.path);
    std::string picture = TextFile(dir / "MANY.svg");
    EXPECT_NE(picture.find("drawn by columns"), std::string::npos);
    EXPECT_NE(picture.find("fill=\"url(#dropped)\""), std::string::npos);
    EXPECT_NE(picture.find(">dropped by the repair</text>"), std::string::npos);
}

TEST(WpcheckPictureTest, AChainOf200000BlocksMakesASmallPicture) {
    TempDir dir;
    WriteFile(dir / "CHAIN.DOC", fixture::TightChain(200000));
    RunResult run = testing_support::Run(WPCHECK_PATH, {"--format", "csv", "--map", "chain.svg", "CHAIN.DOC"}, dir.path,
                                         {.secondsAllowed = 120});
    ASSERT_LT(run.exitCode, 2) << run.err;
    std::string svg = TextFile(dir / "chain.svg");
    EXPECT_LT(svg.size(), 1u << 20);
    EXPECT_NE(svg.find(" index blocks; their links are drawn for chains of at most 64"), std::string::npos);
    ExpectRenders(dir / "chain.svg");
}

// A file of the golden fixtures drawn, and --map refused where it would
// write over its input.
TEST(WpcheckTest, DrawsOneFilesLayoutWithALegendAndNeverOverItsInput) {
    TempDir dir;
    wpcheck_support::WriteFixtures(dir);
    RunResult run = Wpcheck(dir.path, {"--format", "csv", "--map", "tangle.svg", "TANGLE.DOC"});
    EXPECT_EQ(run.exitCode, 1);
    std::string svg = TextFile(dir / "tangle.svg");
    EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\"")) << svg;
    EXPECT_TRUE(svg.ends_with("</svg>\n"));
    // Each kind met is drawn and named in the legend.
    for (const char* kind : {"header", "index block", "summary, defaults, flags", "deleted packet", "graphic image data",
                             "other packet", "overlap", "document text"}) {
        EXPECT_NE(svg.find(std::string(">") + kind + "</text>"), std::string::npos) << kind;
    }
    Bytes input = testing_support::ReadFile(dir / "TANGLE.DOC");
    for (const char* picture : {"TANGLE.DOC", "./TANGLE.DOC"}) {
        RunResult refused = Wpcheck(dir.path, {"--map", picture, "TANGLE.DOC"});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("never written"), std::string::npos) << refused.err;
        EXPECT_EQ(testing_support::ReadFile(dir / "TANGLE.DOC"), input);
    }
    EXPECT_EQ(Wpcheck(dir.path, {"--map", "two.svg", "TANGLE.DOC", "SOUND.SET"}).exitCode, 2);
    // A file that cannot be read has no picture.
    EXPECT_EQ(Wpcheck(dir.path, {"--map", "gone.svg", "GONE.DOC"}).exitCode, 2);
    EXPECT_FALSE(testing_support::FileExists(dir / "gone.svg"));
}

}  // namespace
