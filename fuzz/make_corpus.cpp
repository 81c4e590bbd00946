// Writes the fuzz targets' seed corpora from readable descriptions, or with
// --check tells whether the committed corpora are still what they describe.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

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
    // The 626 pattern bytes bring the word "text" to the document offset, as 274 + 626 = 900. The
    // type 8 entry, which has no bytes of its own, points at 600, inside this filler.
    file.text = fixture::Concat(Pattern(900 - 274, 0xE0), TextBytes("text"));
    return fixture::Build(file);
}

// Three blocks of four packets. In the last, a type 0 entry stands before the type 8 one, so a
// reader that stopped at type 0 would miss it, and that type 8 entry states length 2 although 6
// bytes are given.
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

// The second block's next is set to 16, the offset right behind the 16-byte header, where the
// first block stands. A reader that follows next without a guard would go from block to block
// forever.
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

// Puts a file into the form SplitKeldorInput takes apart: the choice byte, then the file. Sizing
// the vector first leaves room for the copy, and an empty file still gives one byte.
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
    // The bits are those SplitKeldorInput reads: 1 | 8 gives "d", 2 | 4 gives "FH" and 4 | 16
    // gives "HX", as only bit 3 turns the letters to lower case. With the eight documents this
    // makes 32 seeds, and the short one below makes 33.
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
    // Only the stated size changes: the name block still holds "Office Laser 12", 15 characters,
    // so the size runs far past the name.
    longName.printerNameSize = 300;
    corpus["long_name"] = fixture::Build(longName);
    corpus["document"] = ImageAndHashTable();
    return corpus;
}

// A seed of wpcheck's targets: a length byte, the path (IN.DOC when it is
// empty), then the file.
Bytes Named(std::string_view path, const Bytes& file) {
    Bytes bytes(1 + path.size() + file.size());
    // One byte holds the length, so a path here may have at most 255 bytes; 256 would be stored as
    // 0 and the path read as part of the file.
    bytes[0] = static_cast<std::uint8_t>(path.size());
    std::copy(path.begin(), path.end(), bytes.begin() + 1);
    std::copy(file.begin(), file.end(), bytes.begin() + 1 + static_cast<std::ptrdiff_t>(path.size()));
    return bytes;
}

Corpus WpcheckCorpus() {
    Corpus corpus;
    for (const auto& [name, file] : TambrilCorpus()) corpus[name] = Named("", file);
    corpus["named_with_controls"] = Named("a\x1b]0;t\x07\nb.doc", EveryKind());
    // Neither 0x82 has a lead byte before it, so the path is not valid UTF-8, and the JSON record
    // must carry it as base64 in pathBytes instead of path.
    corpus["named_in_a_code_page"] = Named("R\x82SUM\x82.DOC", Looping());
    // Shapes that made wpcheck take memory by the file's word: a thousand
    // entries over one large packet, and blocks that overlap every few bytes.
    corpus["reused_packet"] = Named("", fixture::ReusedPacketDocument(250, 256 * 1024));
    corpus["tight_chain"] = Named("", fixture::TightChain(25000));
    return corpus;
}

// ---- Containers, written field by field ----

void PutLittle(Bytes& out, std::uint32_t value, int bytes) {
    // Lowest byte first: 0x2821 in 2 bytes becomes 21 28. bytes may be at most 4, as a shift by 32
    // on a 32-bit value is undefined.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

std::uint32_t Crc32(const Bytes& bytes) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch. An empty input comes out as 0.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

using Members = std::vector<std::pair<std::string, Bytes>>;

// A zip whose members are stored as they are.
Bytes StoredZip(const Members& members) {
    Bytes out;
    // The directory grows beside the members and is appended after the last of them, because a zip
    // keeps its directory behind the data it lists.
    Bytes directory;
    for (const auto& [name, data] : members) {
        std::uint32_t at = static_cast<std::uint32_t>(out.size());
        // These fields stand in the same order in a local header and in a directory entry, so one
        // lambda writes both; the two records differ in what goes around them.
        auto fields = [&](Bytes& to) {
            PutLittle(to, 20, 2);  // version needed
            PutLittle(to, 0, 2);   // flags
            PutLittle(to, 0, 2);   // stored
            PutLittle(to, 0, 2);   // time
            PutLittle(to, 0x2821, 2);  // 1 January 2000
            PutLittle(to, Crc32(data), 4);
            PutLittle(to, static_cast<std::uint32_t>(data.size()), 4);
            PutLittle(to, static_cast<std::uint32_t>(data.size()), 4);
            PutLittle(to, static_cast<std::uint32_t>(name.size()), 2);
            PutLittle(to, 0, 2);  // extra field
        };
        PutLittle(out, 0x04034B50, 4);
        fields(out);
        PutText(out, name);
        out.insert(out.end(), data.begin(), data.end());
        PutLittle(directory, 0x02014B50, 4);
        PutLittle(directory, 20, 2);  // made by
        fields(directory);
        PutLittle(directory, 0, 2);  // comment
        PutLittle(directory, 0, 2);  // disk
        PutLittle(directory, 0, 2);  // internal attributes
        PutLittle(directory, 0, 4);  // external attributes
        PutLittle(directory, at, 4);
        PutText(directory, name);
    }
    std::uint32_t directoryAt = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    PutLittle(out, 0x06054B50, 4);
    PutLittle(out, 0, 4);  // disks
    PutLittle(out, static_cast<std::uint32_t>(members.size()), 2);
    PutLittle(out, static_cast<std::uint32_t>(members.size()), 2);
    PutLittle(out, static_cast<std::uint32_t>(directory.size()), 4);
    PutLittle(out, directoryAt, 4);
    PutLittle(out, 0, 2);  // comment
    return out;
}

// A ustar archive: a header block a member, its data in whole blocks, two
// empty blocks at the end.
Bytes Ustar(const Members& members) {
    Bytes out;
    auto octal = [](Bytes& header, std::size_t at, std::size_t width, std::uint64_t value) {
        // Fills width - 1 digits from the right and leaves the last byte at zero as the
        // terminator: 0644 in 8 bytes becomes "0000644" and a zero byte.
        for (std::size_t i = width - 1; i-- > 0; value /= 8) header[at + i] = static_cast<std::uint8_t>('0' + value % 8);
    };
    for (const auto& [name, data] : members) {
        Bytes header(512, 0);
        // The name field is 100 bytes long; a longer name would run into the mode field behind it.
        std::copy(name.begin(), name.end(), header.begin());
        octal(header, 100, 8, 0644);
        octal(header, 108, 8, 0);
        octal(header, 116, 8, 0);
        octal(header, 124, 12, data.size());
        octal(header, 136, 12, 946684800);
        header[156] = '0';
        // The literal is in two pieces because "\000" would be read as one octal escape; the eight
        // bytes are "ustar", a zero byte and the version "00".
        std::string_view magic("ustar\0" "00", 8);
        std::copy(magic.begin(), magic.end(), header.begin() + 257);
        // The checksum is the sum of the header with its own field taken as eight spaces. Width 7
        // then writes six digits, and the last two of those spaces stay.
        std::fill(header.begin() + 148, header.begin() + 156, ' ');
        std::uint32_t sum = 0;
        for (std::uint8_t byte : header) sum += byte;
        octal(header, 148, 7, sum);
        out.insert(out.end(), header.begin(), header.end());
        out.insert(out.end(), data.begin(), data.end());
        // Rounds up to whole blocks: 600 bytes become 1024, while 512 stay 512. out is a whole
        // number of blocks before each member, so rounding the total pads just this one.
        out.resize((out.size() + 511) / 512 * 512, 0);
    }
    out.resize(out.size() + 1024, 0);
    return out;
}

// Content-Length counts the payload alone, neither the blank line before it nor the two line ends
// after it. A record is complete in itself, so records can simply be put one after another.
Bytes WarcResource(const std::string& uri, const Bytes& payload) {
    Bytes out;
    PutText(out, "WARC/1.0\r\nWARC-Type: resource\r\nWARC-Target-URI: " + uri + "\r\nContent-Length: " +
                     std::to_string(payload.size()) + "\r\n\r\n");
    out.insert(out.end(), payload.begin(), payload.end());
    PutText(out, "\r\n\r\n");
    return out;
}

// A FAT12 volume of 64 sectors: one file in cluster 2, and a deleted one
// whose cluster 3 is free again. Each file fits in its cluster of 512 bytes.
Bytes SmallFloppy(const Bytes& kept, const Bytes& deleted) {
    // Sector 0 is the boot sector, 1 and 2 are the FATs, 3 is the root folder (16 entries of 32
    // bytes are 512), and the data starts at 4 with cluster 2. The fixed offsets below rest on
    // this layout and must change with the boot fields.
    Bytes volume(64 * 512, 0);
    Bytes boot;
    // Written as EB 3C 90: the jump leads to offset 62, right behind the 62 bytes of fields
    // appended here. A field's offset follows from the widths before it, so leaving one out would
    // shift the rest.
    PutLittle(boot, 0x903CEB, 3);  // the jump
    PutText(boot, "MSDOS5.0");
    PutLittle(boot, 512, 2);  // bytes a sector
    PutLittle(boot, 1, 1);    // sectors a cluster
    PutLittle(boot, 1, 2);    // reserved sectors
    PutLittle(boot, 2, 1);    // FATs
    PutLittle(boot, 16, 2);   // root entries
    PutLittle(boot, 64, 2);   // sectors
    PutLittle(boot, 0xF8, 1); // media
    PutLittle(boot, 1, 2);    // sectors a FAT
    PutLittle(boot, 32, 2);   // sectors a track
    PutLittle(boot, 2, 2);    // heads
    PutLittle(boot, 0, 4);    // hidden sectors
    PutLittle(boot, 0, 4);    // large sector count
    PutLittle(boot, 0x80, 1); // drive
    PutLittle(boot, 0, 1);
    PutLittle(boot, 0x29, 1); // extended boot signature
    PutLittle(boot, 0x12345678, 4);
    PutText(boot, "FLOPPY     FAT12   ");
    std::copy(boot.begin(), boot.end(), volume.begin());
    volume[510] = 0x55;
    volume[511] = 0xAA;
    for (std::size_t fat : {512u, 1024u}) {
        // Clusters 0 and 1 as DOS marks them, cluster 2 the end of its chain.
        const std::uint8_t entries[] = {0xF8, 0xFF, 0xFF, 0xFF, 0x0F, 0x00};
        // FAT12 packs two 12-bit entries into three bytes. F8 FF FF hold 0xFF8 and 0xFFF for
        // clusters 0 and 1; FF 0F 00 hold 0xFFF for cluster 2 and 0 for cluster 3, which marks it
        // free. Both FATs get the same bytes.
        std::copy(std::begin(entries), std::end(entries), volume.begin() + static_cast<std::ptrdiff_t>(fat));
    }
    auto entry = [&](std::size_t index, std::string_view name83, std::uint16_t cluster, const Bytes& data) {
        std::size_t at = 3 * 512 + index * 32;
        std::copy(name83.begin(), name83.end(), volume.begin() + static_cast<std::ptrdiff_t>(at));
        volume[at + 11] = 0x20;  // archive
        volume[at + 26] = static_cast<std::uint8_t>(cluster);
        volume[at + 27] = static_cast<std::uint8_t>(cluster >> 8);
        for (int i = 0; i < 4; ++i) volume[at + 28 + i] = static_cast<std::uint8_t>(data.size() >> (8 * i));
        // Clusters are numbered from 2 and have one sector each: cluster 2 is sector 4, cluster 3
        // is sector 5.
        std::size_t sector = 4 + (cluster - 2);
        std::copy(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(data.size(), 512)),
                  volume.begin() + static_cast<std::ptrdiff_t>(sector * 512));
    };
    entry(0, "KEPT    WP ", 2, kept);
    // 0xE5 in place of the first letter marks the entry deleted; its start cluster, size and data
    // stay, so the file can still be found though the FAT calls cluster 3 free.
    entry(1, "\xE5" "ONE    WP ", 3, deleted);
    return volume;
}

Corpus ContainersCorpus() {
    Members documents = {{"LETTERS/MINIMAL.WP", MinimalDocument()}, {"SETUP.SET", Setup()}, {"LOOP.WP", Looping()}};
    Corpus corpus;
    corpus["zip"] = StoredZip(documents);
    corpus["tar"] = Ustar(documents);
    corpus["tar_holding_zip"] = Ustar({{"bundle.zip", StoredZip(documents)}});
    Bytes warc;
    for (const auto& [name, data] : documents) {
        Bytes record = WarcResource("http://example.org/" + name, data);
        warc.insert(warc.end(), record.begin(), record.end());
    }
    corpus["warc"] = warc;
    corpus["floppy"] = SmallFloppy(MinimalDocument(), Setup());
    return corpus;
}

Corpus TextCorpus(std::initializer_list<std::pair<const char*, std::string_view>> texts) {
    Corpus corpus;
    for (const auto& [name, text] : texts) corpus[name] = TextBytes(text);
    return corpus;
}

std::map<std::string, Corpus> AllCorpora() {
    using namespace std::string_view_literals;
    // The sv suffix gives a literal its full length; without it the text would end at its first
    // zero byte, and only "LETTER.DOC" would be left of the first dos_names seed.
    return {
        {"keldor", KeldorCorpus()},
        {"tambril", TambrilCorpus()},
        {"volugant", VolugantCorpus()},
        {"wpcheck", WpcheckCorpus()},
        {"wpcheck_containers", ContainersCorpus()},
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

// A file that cannot be opened reads as empty, so in a check a missing seed counts as a
// difference, as no described seed is empty.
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
            // The count finds files the descriptions do not name; the comparison below finds
            // missing and changed ones.
            std::size_t onDisk = std::distance(std::filesystem::directory_iterator(folder), {});
            if (onDisk != corpus.size()) {
                std::fprintf(stderr, "%s holds %zu files, its description %zu\n", folder.string().c_str(), onDisk, corpus.size());
                ++differences;
            }
        } else {
            // Clears the whole folder, so that seeds no longer described disappear; files put
            // there by hand go too.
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
