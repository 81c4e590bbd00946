// Writes the fuzz targets' seed corpora from readable descriptions, or with
// --check tells whether the committed corpora are still what they describe.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fixtures/fixture.h"

namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::Packet;
using fixture::Pattern;
using fixture::PrefixFile;
using fixture::TextBytes;

using Corpus = std::map<std::string, Bytes>;  // file name to contents

Bytes ImageAndHashTable() {
    PrefixFile file;
    file.documentOffset = 900;
    file.blocks = {{.packets = {{.type = 1, .data = Pattern(100, 1)},
                                {.type = 6, .data = Pattern(8, 200)},
                                {.type = 8, .length = 2, .offset = 600},
                                {.type = 9, .data = Pattern(40, 7)}}}};
    file.text = fixture::Concat(Pattern(900 - 274, 0xE0), TextBytes("text"));
    return fixture::Build(file);
}

Bytes EveryKind() {
    PrefixFile file;
    file.blocks = {
        {.packets = {{.type = 1, .data = Pattern(4, 1)}, {.type = 6, .data = Pattern(12, 2)},
                     {.type = 7, .data = Pattern(3, 3)}, {.type = 0xFFFF, .data = Pattern(2, 4)}}},
        {.packets = {{.type = 3, .data = Pattern(2, 5)}, {.type = 10, .data = Pattern(2, 6)},
                     {.type = 9, .data = Pattern(5, 7)}, {.type = 0x100, .data = Pattern(2, 8)}}},
        {.packets = {{.type = 12, .data = Pattern(2, 9)}, {.type = 0x205, .data = Pattern(2, 10)},
                     {.type = 0}, {.type = 8, .data = Pattern(6, 11), .length = 2}}},
    };
    file.text = TextBytes("the text");
    return fixture::Build(file);
}

Bytes Setup() {
    PrefixFile file;
    file.fileType = fixture::kSetup;
    file.blocks = {{.packets = {{.type = 20, .data = Pattern(6, 1)}, {.type = 0xFFFF, .data = Pattern(3, 2)},
                                {.type = 0}, {.type = 26, .data = TextBytes("STANDARD.PRS")}}}};
    return fixture::Build(file);
}

Bytes Looping() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = Pattern(3, 1)}}},
                   {.packets = {{.type = 3, .data = Pattern(3, 2)}}, .next = 16}};
    return fixture::Build(file);
}

Bytes NextPastTheEnd() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = Pattern(3, 1)}}, .next = 4000}};
    return fixture::Build(file);
}

Bytes HeaderOnly(std::uint8_t product, std::uint8_t fileType) {
    PrefixFile file;
    file.product = product;
    file.fileType = fileType;
    return fixture::Build(file);
}

// The smallest document: its flags and a two-byte graphic image.
Bytes MinimalDocument() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 6, .data = {0x08, 0x00, 0x7C, 0x00, 0x7B, 0x00, 0x00, 0x00}},
                                {.type = 8, .data = {0x00, 0x00}}}}};
    return fixture::Build(file);
}

fixture::PrinterResourceFile Printer() {
    fixture::PrinterResourceFile file;
    file.nameBlock = fixture::NameBlock("Office Laser 12");
    file.sections[0] = {0x20, 0x10};
    file.lists = {{.at = fixture::FontBase(file) + 0x30, .entrySize = 8, .entryCount = 2,
                   .fonts = {"Courier 10cpi", "Helvetica 12pt"}}};
    return file;
}

Bytes WithLetters(std::uint8_t choice, const Bytes& file) {
    Bytes bytes(file.size() + 1);
    bytes[0] = choice;
    std::copy(file.begin(), file.end(), bytes.begin() + 1);
    return bytes;
}

Corpus Documents() {
    return {{"image_and_hash_table", ImageAndHashTable()}, {"every_kind", EveryKind()},      {"setup", Setup()},
            {"looping", Looping()},              {"next_past_end", NextPastTheEnd()}, {"minimal", MinimalDocument()},
            {"header_only", HeaderOnly(1, 10)},  {"printer_resource", fixture::Build(Printer())}};
}

Corpus KeldorCorpus() {
    Corpus corpus;
    const std::pair<const char*, std::uint8_t> letters[] = {{"none", 0}, {"d", 1 | 8}, {"fh", 2 | 4}, {"hx", 4 | 16}};
    for (const auto& [name, bytes] : Documents()) {
        for (const auto& [letterName, choice] : letters) corpus[name + "." + letterName] = WithLetters(choice, bytes);
    }
    corpus["short.none"] = WithLetters(0, Bytes(15, 0xFF));
    return corpus;
}

Corpus TambrilCorpus() {
    Corpus corpus = Documents();
    corpus["shell"] = HeaderOnly(2, 10);
    corpus["other_type"] = HeaderOnly(1, 22);
    corpus["not_a_prefix"] = TextBytes("plain text, not a prefix");
    return corpus;
}

Corpus VolugantCorpus() {
    Corpus corpus;
    corpus["printer"] = fixture::Build(Printer());
    fixture::PrinterResourceFile noPair = Printer();
    noPair.sections[0] = {};
    noPair.word20 = 0x41;
    noPair.word22 = 0x1F;
    corpus["further_candidate"] = fixture::Build(noPair);
    fixture::PrinterResourceFile allPairs = Printer();
    allPairs.sections = {{{0x20, 0x10}, {0x20, 0x10}, {0x20, 0x10}, {0x20, 0x10}}};
    corpus["all_pairs"] = fixture::Build(allPairs);
    fixture::PrinterResourceFile longName = Printer();
    longName.printerNameSize = 300;
    corpus["long_name"] = fixture::Build(longName);
    corpus["document"] = ImageAndHashTable();
    return corpus;
}

// A seed of wpcheck's targets: a length byte, the path (IN.DOC when it is
// empty), then the file.
Bytes Named(std::string_view path, const Bytes& file) {
    Bytes bytes(1 + path.size() + file.size());
    bytes[0] = static_cast<std::uint8_t>(path.size());
    std::copy(path.begin(), path.end(), bytes.begin() + 1);
    std::copy(file.begin(), file.end(), bytes.begin() + 1 + static_cast<std::ptrdiff_t>(path.size()));
    return bytes;
}

Corpus WpcheckCorpus() {
    Corpus corpus;
    for (const auto& [name, file] : TambrilCorpus()) corpus[name] = Named("", file);
    corpus["named_with_controls"] = Named("a\x1b]0;t\x07\nb.doc", EveryKind());
    corpus["named_in_a_code_page"] = Named("R\x82SUM\x82.DOC", Looping());
    // Shapes that made wpcheck take memory by the file's word: a thousand
    // entries over one large packet, and blocks that overlap every few bytes.
    corpus["reused_packet"] = Named("", fixture::ReusedPacketDocument(250, 256 * 1024));
    corpus["tight_chain"] = Named("", fixture::TightChain(25000));
    return corpus;
}

Corpus TextCorpus(std::initializer_list<std::pair<const char*, std::string_view>> texts) {
    Corpus corpus;
    for (const auto& [name, text] : texts) corpus[name] = TextBytes(text);
    return corpus;
}

std::map<std::string, Corpus> AllCorpora() {
    using namespace std::string_view_literals;
    return {
        {"keldor", KeldorCorpus()},
        {"tambril", TambrilCorpus()},
        {"volugant", VolugantCorpus()},
        {"wpcheck", WpcheckCorpus()},
        {"filespec", TextCorpus({{"wildcard", "*.DOC"}, {"folder", "C:\\WP50\\"}, {"parent", "..\\*.DOC"},
                                           {"drive", "a:"}, {"long", "c:\\documents\\report.text"},
                                           {"two_letter_drive", "AB:*.DOC"}, {"blanks", " \t*.*\r"}})},
        {"dos_names", TextCorpus({{"extension", "LETTER.DOC\0*.DOC"sv}, {"no_extension", "README\0*"sv},
                                  {"question_marks", "A.B\0?.?"sv}, {"invalid", "A.B.C\0*.*"sv}})},
        {"short_names", TextCorpus({{"samples", "Letter to Bob.wp5\0LETTER~1.WP5\0WordPerfect5_0.wp\0test51_1.wpd"sv},
                                    {"twins", "memo.doc\0MEMO.DOC\0Memo.doc"sv},
                                    {"dots", "..profile\0...\0a.b.c.d\0abc."sv}})},
        {"keldor_names", TextCorpus({{"long", "verylongname.doc"}, {"rooted", "\\wp\\x"}, {"drive", "a:x.doc"},
                                     {"folders", "c:\\directoryname\\x.doc"}, {"extension", "x.docx"}})},
    };
}

Bytes ReadAll(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: make_corpus [--check] FOLDER\n");
        return 2;
    }
    std::filesystem::path root = argv[argc - 1];
    int differences = 0;
    for (const auto& [target, corpus] : AllCorpora()) {
        std::filesystem::path folder = root / target;
        if (check) {
            std::size_t onDisk = std::distance(std::filesystem::directory_iterator(folder), {});
            if (onDisk != corpus.size()) {
                std::fprintf(stderr, "%s holds %zu files, its description %zu\n", folder.string().c_str(), onDisk, corpus.size());
                ++differences;
            }
        } else {
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
        }
        for (const auto& [name, bytes] : corpus) {
            std::filesystem::path path = folder / name;
            if (check) {
                if (ReadAll(path) != bytes) {
                    std::fprintf(stderr, "%s differs from its description\n", path.string().c_str());
                    ++differences;
                }
            } else {
                std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
            }
        }
    }
    if (differences > 0) std::fprintf(stderr, "run make_corpus %s to write them anew\n", root.string().c_str());
    return differences == 0 ? 0 : 1;
}
