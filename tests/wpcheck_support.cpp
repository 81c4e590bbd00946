// What wpcheck's end-to-end tests share: running it, reading what it
// wrote, and the fixtures whose every byte of output the golden files hold.
#include "tests/wpcheck_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "shared/text.h"

namespace wpcheck_support {

RunResult Wpcheck(const std::string& folder, const std::vector<std::string>& arguments,
                  const testing_support::RunOptions& options) {
    return testing_support::Run(WPCHECK_PATH, arguments, folder, options);
}

bool HostKeepsName(const std::string& name) {
#ifdef _WIN32
    // Windows keeps no name that holds a quote, a control character or the
    // bytes of a code page.
    return name.find('"') == std::string::npos && IsValidUtf8(name) &&
           std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
#else
    (void)name;
    return true;
#endif
}

std::string Slashed(std::string path) {
#ifdef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

std::string FormatHeadFor(const std::vector<std::string>& hashes) {
    std::string head = "path,size,error,wpc,product,file_type,version,version_name,document_offset,blocks,packets,findings,"
                       "repair,prefix_change,damage,skipped,puid,mime";
    for (const std::string& name : hashes) head.append(",").append(name);
    return head.append("\r\n");
}

std::string TextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<Packet> FourPackets(std::uint16_t firstType, std::uint8_t seed) {
    std::vector<Packet> packets;
    for (std::uint16_t i = 0; i < 4; ++i) packets.push_back({.type = static_cast<std::uint16_t>(firstType + i), .data = Pattern(2, seed)});
    return packets;
}

std::vector<std::pair<std::string, Bytes>> Fixtures() {
    // A setup file laid out as a repair would write it.
    PrefixFile sound{.fileType = fixture::kSetup};
    sound.blocks = {{.packets = {{.type = 1, .data = Pattern(3, 1)},
                                 {.type = 2, .data = Pattern(2, 4)},
                                 {.type = 3, .data = Pattern(1, 6)},
                                 {.type = 4, .data = Pattern(4, 7)}}}};

    // Two full blocks, the second leading back to the first.
    PrefixFile loop{.minorVersion = 1};
    loop.blocks = {{.packets = FourPackets(0x100, 0x10)}, {.packets = FourPackets(0x104, 0x20), .next = 16}};
    loop.text = fixture::TextBytes("loop");

    // A full block whose successor lies behind the end of the file.
    PrefixFile cut{.minorVersion = 1};
    cut.blocks = {{.packets = FourPackets(0x100, 0x30), .next = 0x1000}};

    // One packet inside another, one inside the header and the block, a
    // deleted one, and a graphic image that claims less than it has.
    PrefixFile tangle;
    tangle.blocks = {{.packets = {{.type = 1, .data = Pattern(8, 0x40)},
                                  {.type = 1, .length = 6, .offset = 70},
                                  {.type = 0xC, .length = 4, .offset = 12},
                                  {.type = 0xFFFF, .data = Pattern(2, 0x50)}}},
                     {.packets = {{.type = 8, .data = Pattern(4, 0x60), .length = 2}}}};
    tangle.text = fixture::TextBytes("tangled");

    // A packet that runs on into the next block, and one that begins inside
    // it: block 2 lies at 72 (16, 50 and three packets of 2 bytes).
    PrefixFile into;
    into.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x80)},
                                {.type = 3, .data = Pattern(2, 0x82)},
                                {.type = 1, .data = Pattern(2, 0x84), .length = 20},
                                {.type = 1, .length = 10, .offset = 92}}},
                   {.packets = {{.type = 3, .data = Pattern(2, 0x86)}}}};

    // Text said to lie far behind the end, and a packet that runs past it.
    PrefixFile past{.documentOffset = 0x7FFF};
    past.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0x70), .length = 100}}}};

    // A WPC file of a type whose prefix is not walked.
    PrefixFile printer{.fileType = fixture::kPrinterResource, .documentOffset = 16};

    // A block of type 0 ends the walk, though its successor is sound; KELDOR
    // reads on to it.
    PrefixFile typeZero;
    typeZero.blocks = {{.packets = FourPackets(0x100, 0x90), .blockType = 0}, {.packets = FourPackets(0x104, 0x98)}};
    typeZero.text = fixture::TextBytes("zero");

    // The last block's header words are not the usual ones: a repair's new
    // blocks carry them.
    PrefixFile words;
    words.blocks = {{.packets = FourPackets(0x100, 0xA0)},
                    {.packets = {{.type = 1, .data = Pattern(2, 0xA8)}}, .blockType = 0x1234, .indexCount = 7, .blockSize = 70}};
    words.text = fixture::TextBytes("words");

    // A setup file laid out as a repair would write it, with bytes behind
    // its prefix that a repair leaves out.
    PrefixFile tail = sound;
    tail.text = fixture::TextBytes("tail");

    // A WordPerfect 6 document, and a 5.0 one locked with a password: their
    // prefixes are of another shape, or not plain, and are not walked.
    PrefixFile six{.majorVersion = 2};
    six.blocks = {{.packets = FourPackets(0x100, 0xC0)}};
    six.text = fixture::TextBytes("six");
    PrefixFile locked = six;
    locked.majorVersion = 0;
    locked.encryptionKey = 0x1234;

    // The text said to begin inside the index block; and a chain that ends
    // at its first block though a second, with its packet, lies before the
    // text, reached by nothing.
    PrefixFile inBlock{.documentOffset = 40};
    inBlock.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xD0)}}}};
    inBlock.text = fixture::TextBytes("in block");
    PrefixFile lost;
    lost.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xD8)}}, .next = 0},
                   {.packets = {{.type = 1, .data = Pattern(6, 0xE0)}}}};
    lost.text = fixture::TextBytes("lost");

    // A packet whose length reads 3 GiB, as the readers take it (negative
    // as a signed number).
    PrefixFile tooLong;
    tooLong.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xF0), .length = static_cast<std::int32_t>(0xC0000000u)}}}};
    tooLong.text = fixture::TextBytes("long");

    // The second block zeroed, as by a sector gone bad: the packets behind
    // it, before the text, are reached by nothing.
    PrefixFile zeroed;
    zeroed.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xF8)}}},
                     {.packets = {}, .blockType = 0, .indexCount = 0, .blockSize = 0}};
    zeroed.text = fixture::Concat(Pattern(100, 0xFA), fixture::TextBytes("zeroed"));
    zeroed.documentOffset = fixture::PrefixEnd(zeroed) + 100;

    // A WordPerfect file of a type and a version WordPerfect never wrote.
    PrefixFile odd{.fileType = 5, .majorVersion = 0x44, .minorVersion = 1, .documentOffset = 16};

    // Deleted packets only: notes, and no damage.
    PrefixFile deleted;
    deleted.blocks = {{.packets = {{.type = 1, .data = Pattern(2, 0xB0)}, {.type = 0xFFFF, .data = Pattern(2, 0xB2)}}}};
    deleted.text = fixture::TextBytes("deleted");

    std::vector<std::pair<std::string, Bytes>> all = {{"SOUND.SET", fixture::Build(sound)},
            {"odd, name.set", fixture::Build(sound)},
            {"say \"hi\".set", fixture::Build(sound)},
            {"R\x82SUM\x82.SET", fixture::Build(sound)},
            {"LOOP.DOC", fixture::Build(loop)},
            {"CUT.DOC", fixture::Build(cut)},
            {"TANGLE.DOC", fixture::Build(tangle)},
            {"INTO.DOC", fixture::Build(into)},
            {"PAST.DOC", fixture::Build(past)},
            {"TYPE0.DOC", fixture::Build(typeZero)},
            {"WORDS.DOC", fixture::Build(words)},
            {"TAIL.SET", fixture::Build(tail)},
            {"DELETED.DOC", fixture::Build(deleted)},
            {"SIX.DOC", fixture::Build(six)},
            {"LOCKED.DOC", fixture::Build(locked)},
            {"INBLOCK.DOC", fixture::Build(inBlock)},
            {"LOST.DOC", fixture::Build(lost)},
            {"ODD.WP", fixture::Build(odd)},
            {"LONG.DOC", fixture::Build(tooLong)},
            {"ZEROED.DOC", fixture::Build(zeroed)},
            {"PRINTER.PRS", fixture::Build(printer)},
            {"NOTES.TXT", fixture::TextBytes("plain text\n")}};
    std::erase_if(all, [](const auto& fixture) { return !HostKeepsName(fixture.first); });
    return all;
}

std::string Golden(const std::string& form) {
    std::string text = TextFile(std::string(WP_WPCHECK_GOLDEN) + "/wpcheck." + form);
#ifdef _WIN32
    std::istringstream lines(text);
    std::string kept;
    bool dropping = false;
    for (std::string line; std::getline(lines, line);) {
        std::string path = line;
        for (const char* opening : {"{\"path\":\"", "\""}) {
            if (path.starts_with(opening)) path = path.substr(std::string_view(opening).size());
        }
        bool unportable = path.starts_with("say ") || path.starts_with("R\x82") || path.starts_with("R\xEF\xBF\xBD") ||
                          path.starts_with("$'R\\202");
        if (unportable) {
            dropping = true;
            continue;
        }
        if (dropping && line.starts_with("  ")) continue;  // the rest of a text record
        dropping = false;
        kept += line + "\n";
    }
    text = kept;
#endif
    return text;
}

std::vector<std::string> WriteFixtures(const TempDir& dir) {
    std::vector<std::string> paths;
    for (const auto& [name, bytes] : Fixtures()) {
        WriteFile(dir / name, bytes);
        paths.push_back(name);
    }
    paths.push_back("GONE.DOC");
    return paths;
}

std::vector<std::vector<std::string>> DroidRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            // Lines end in CR LF, as DROID writes them.
            row.push_back(field);
            field.clear();
            if (c == '\r') rows.push_back(std::move(row)), row.clear(), ++i;
        } else {
            ADD_FAILURE() << "a byte outside the quotes at " << i;
        }
    }
    return rows;
}

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) objects.push_back(json::parse(line));
    return objects;
}

}  // namespace wpcheck_support
