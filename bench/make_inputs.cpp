// Makes the benchmark's inputs with the project's fixture maker:
//   BIG.DOC      a document with a small prefix and a long text
//   PACKETS.DOC  1000 surviving packets over 250 blocks
//   MANY\        documents, setup files and other files under mixed-case names
//   CHAIN1.DOC   a chain of N blocks, CHAIN2.DOC one of 2N
//   BACK2.DOC    a chain of 2N blocks linked backwards: each next block
//                lies before the one that names it
//   RANDOM2.DOC  a chain of 2N blocks linked in a shuffled order
//   HALVES2.DOC  a chain of 2N blocks that jumps between the file's halves
//   SMALL.DOC    a small document
//   TIGHT.DOC    a chain of 2N blocks 10 bytes apart, each block's entries
//                the headers of the blocks behind it
//   REUSED.DOC   1000 entries over 250 blocks, each pointing at the whole
//                file of 8 MiB
//   SPARSE.DOC   a small prefix and a text that is one hole, ten times the
//                long text (5 GiB in the full run)
// and, with --folders, the large folders, made once and kept:
//   lower\       N lower-case files in a lower-case folder (20,000 or 1,000,000)
//   long\        N long names, "Letter to client number 000123.wp5"
//   crowd\       100,000 entries, and crowd\work\PACKETS.DOC in a folder of its own
//   calm\work\   PACKETS.DOC in a small folder
//   crowd\Old letters\, calm\Old letters\   the same in a folder with a long name
// and, with --archive, an archive tree for wpcheck, made once and kept:
//   archiveN/    N files in folders of 1000: documents, setup files, text and
//                broken documents (empty files with --empty, so that a
//                million of them take no room), and archiveN.list naming
//                every file, for the tools that take a list
// Sizes are given on the command line, so that a quick run can make small ones.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>
#include <fstream>
#include <string>

#include "fixtures/fixture.h"

namespace {

using fixture::Block;
using fixture::Bytes;
using fixture::Packet;
using fixture::Pattern;
using fixture::PrefixFile;

void Save(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
}

PrefixFile SmallPrefix() {
    PrefixFile file;
    file.blocks = {{.packets = {{.type = 1, .data = Pattern(200, 1)},
                                {.type = 6, .data = Pattern(8, 2)},
                                {.type = 7, .data = Pattern(60, 3)},
                                {.type = 0x101, .data = Pattern(40, 4)}}}};
    return file;
}

// The text is written in pieces behind the prefix, never held whole.
void SaveBigDocument(const std::filesystem::path& path, std::size_t textBytes) {
    Save(path, fixture::Build(SmallPrefix()));
    std::ofstream file(path, std::ios::binary | std::ios::app);
    Bytes piece = Pattern(1 << 20, 9);
    for (std::size_t left = textBytes; left > 0;) {
        std::size_t now = std::min(left, piece.size());
        file.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(now));
        left -= now;
    }
}

Bytes PacketsDocument(int blocks) {
    PrefixFile file;
    for (int b = 0; b < blocks; ++b) {
        Block block;
        for (int e = 0; e < 4; ++e) {
            std::uint16_t type = (e % 2 == 0) ? 0x100 + static_cast<std::uint16_t>(b % 200) : 1;
            block.packets.push_back({.type = type, .data = Pattern(100, static_cast<std::uint8_t>(b + e))});
        }
        file.blocks.push_back(block);
    }
    file.text = Pattern(4096, 5);
    return fixture::Build(file);
}

Bytes ChainDocument(int blocks) {
    PrefixFile file;
    Block block;
    for (int e = 0; e < 4; ++e) block.packets.push_back({.type = 1, .length = 10, .offset = 0x100});
    file.blocks.assign(static_cast<std::size_t>(blocks), block);
    return fixture::Build(file);
}

// The first block stays at 16 and leads to the last block of the file; from
// there each block leads to the one before it, down to the second.
Bytes BackwardChainDocument(int blocks) {
    PrefixFile file;
    Block block;
    for (int e = 0; e < 4; ++e) block.packets.push_back({.type = 1, .length = 10, .offset = 0x100});
    file.blocks.assign(static_cast<std::size_t>(blocks), block);
    auto at = [](int j) { return static_cast<std::int32_t>(16 + 50 * j); };
    for (int j = 0; j < blocks; ++j) {
        file.blocks[static_cast<std::size_t>(j)].next = j == 0 ? (blocks > 1 ? at(blocks - 1) : 0) : j == 1 ? 0 : at(j - 1);
    }
    return fixture::Build(file);
}

// A chain of blocks that visits them in the order given: the first block
// stays at 16 and leads to the block order[1] names, and so on.
Bytes OrderedChainDocument(const std::vector<int>& order) {
    PrefixFile file;
    Block block;
    for (int e = 0; e < 4; ++e) block.packets.push_back({.type = 1, .length = 10, .offset = 0x100});
    file.blocks.assign(order.size(), block);
    auto at = [](int j) { return static_cast<std::int32_t>(16 + 50 * j); };
    for (std::size_t k = 0; k < order.size(); ++k) {
        file.blocks[static_cast<std::size_t>(order[k])].next = k + 1 < order.size() ? at(order[k + 1]) : 0;
    }
    return fixture::Build(file);
}

// The blocks in an order a shuffle with a fixed seed gives, the first first.
std::vector<int> ShuffledOrder(int blocks) {
    std::vector<int> order(static_cast<std::size_t>(blocks));
    for (int j = 0; j < blocks; ++j) order[static_cast<std::size_t>(j)] = j;
    std::uint64_t state = 0x9E3779B97F4A7C15u;
    for (std::size_t j = order.size() - 1; j > 1; --j) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        std::swap(order[j], order[1 + (state >> 33) % j]);
    }
    return order;
}

// The blocks of the two halves of the file in turn: 0, n/2, 1, n/2 + 1, ...
std::vector<int> AlternatingOrder(int blocks) {
    std::vector<int> order;
    int half = (blocks + 1) / 2;
    for (int j = 0; j < half; ++j) {
        order.push_back(j);
        if (half + j < blocks) order.push_back(half + j);
    }
    return order;
}

// Empty files, so that a million of them take no room.
void SaveEmptyFiles(const std::filesystem::path& folder, const char* format, int files) {
    std::filesystem::create_directories(folder);
    char name[64];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, format, i);
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc);
    }
}

// The large folders, unless a run before made them.
int SaveFolders(const std::filesystem::path& root, int lowerFiles) {
    std::filesystem::path lower = root / ("lower" + std::to_string(lowerFiles));
    if (!std::filesystem::exists(lower / "done")) {
        std::filesystem::remove_all(lower);
        SaveEmptyFiles(lower / "lower", "f%07d.doc", lowerFiles);
        Save(lower / "lower" / "NAMED.DOC", fixture::Build(SmallPrefix()));
        Save(lower / "done", {});
    }
    std::filesystem::path longNames = root / ("long" + std::to_string(lowerFiles));
    if (!std::filesystem::exists(longNames / "done")) {
        std::filesystem::remove_all(longNames);
        SaveEmptyFiles(longNames / "long", "Letter to client number %06d.wp5", lowerFiles);
        Save(longNames / "done", {});
    }
    std::filesystem::path crowd = root / "crowd";
    if (!std::filesystem::exists(root / "crowd.done")) {
        std::filesystem::remove_all(crowd);
        SaveEmptyFiles(crowd, "entry%06d.txt", 100000);
        std::filesystem::create_directories(crowd / "work");
        Save(crowd / "work" / "PACKETS.DOC", PacketsDocument(250));
        std::filesystem::create_directories(root / "calm" / "work");
        Save(root / "calm" / "work" / "PACKETS.DOC", PacketsDocument(250));
        Save(root / "crowd.done", {});
    }
    if (!std::filesystem::exists(root / "crowd-long.done")) {
        for (const char* parent : {"crowd", "calm"}) {
            std::filesystem::create_directories(root / parent / "Old letters");
            Save(root / parent / "Old letters" / "PACKETS.DOC", PacketsDocument(250));
        }
        Save(root / "crowd-long.done", {});
    }
    return 0;
}

// An archive as wpcheck meets it: boxes of 1000 files.
int SaveArchive(const std::filesystem::path& root, int files, bool empty) {
    std::string name = "archive" + std::to_string(files) + (empty ? "-empty" : "");
    std::filesystem::path tree = root / name;
    if (std::filesystem::exists(root / (name + ".done"))) return 0;
    std::filesystem::remove_all(tree);
    std::filesystem::create_directories(tree);
    PrefixFile setup = SmallPrefix();
    setup.fileType = fixture::kSetup;
    PrefixFile broken = SmallPrefix();
    broken.blocks[0].next = 0x7000;  // a chain cut short
    Bytes kinds[] = {fixture::Build(SmallPrefix()), fixture::Build(setup),
                     fixture::TextBytes("Plain text that is no WordPerfect file at all.\n"), fixture::Build(broken)};
    const char* extensions[] = {".wp", ".set", ".txt", ".wp"};
    std::ofstream list(root / (name + ".list"), std::ios::trunc);
    char part[32];
    for (int i = 0; i < files; ++i) {
        std::snprintf(part, sizeof part, "box%04d", i / 1000);
        if (i % 1000 == 0) std::filesystem::create_directories(tree / part);
        std::filesystem::path path = tree / part;
        std::snprintf(part, sizeof part, "file%04d", i % 1000);
        path /= std::string(part) + extensions[i % 4];
        if (empty) {
            std::ofstream(path, std::ios::binary | std::ios::trunc);
        } else {
            Save(path, kinds[i % 4]);
        }
        list << path.string() << '\n';
    }
    if (!list.flush()) {
        std::fprintf(stderr, "cannot write the list of %s\n", tree.string().c_str());
        return 1;
    }
    Save(root / (name + ".done"), {});
    return 0;
}

// Names of every case, as a user's folder holds them.
std::string FileName(int i) {
    static const char* const stems[] = {"lettr", "MEMO", "Rept", "notes", "Draft"};
    static const char* const extensions[] = {".doc", ".Set", ".Wp", ".TXT", ".fil", ""};
    char digits[8];
    std::snprintf(digits, sizeof digits, "%03d", i / 30);
    return std::string(stems[i % 5]) + digits + extensions[(i / 5) % 6];
}

void SaveFolder(const std::filesystem::path& folder, int files) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    PrefixFile setup = SmallPrefix();
    setup.fileType = fixture::kSetup;
    Bytes kinds[] = {fixture::Build(SmallPrefix()), fixture::Build(setup),
                     fixture::TextBytes("Plain text that is no WordPerfect file at all.\n")};
    for (int i = 0; i < files; ++i) {
        std::string name = FileName(i % 4500);
        if (i >= 4500) name[0] = i < 9000 ? 'x' : 'y';
        Save(folder / name, kinds[i % 3]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--folders") return SaveFolders(argv[2], std::atoi(argv[3]));
    if ((argc == 4 || argc == 5) && std::string(argv[1]) == "--archive") {
        return SaveArchive(argv[2], std::atoi(argv[3]), argc == 5 && std::string(argv[4]) == "--empty");
    }
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_inputs FOLDER TEXT_MIB FILES CHAIN_BLOCKS | --folders FOLDER LOWER_FILES |"
                             " --archive FOLDER FILES [--empty]\n");
        return 2;
    }
    std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    SaveBigDocument(folder / "BIG.DOC", std::strtoull(argv[2], nullptr, 10) << 20);
    Save(folder / "PACKETS.DOC", PacketsDocument(250));
    SaveFolder(folder / "MANY", std::atoi(argv[3]));
    int chain = std::atoi(argv[4]);
    Save(folder / "CHAIN1.DOC", ChainDocument(chain));
    Save(folder / "CHAIN2.DOC", ChainDocument(2 * chain));
    Save(folder / "BACK2.DOC", BackwardChainDocument(2 * chain));
    Save(folder / "RANDOM2.DOC", OrderedChainDocument(ShuffledOrder(2 * chain)));
    Save(folder / "HALVES2.DOC", OrderedChainDocument(AlternatingOrder(2 * chain)));
    Save(folder / "SMALL.DOC", fixture::Build(SmallPrefix()));
    Save(folder / "TIGHT.DOC", fixture::TightChain(2 * chain));
    Save(folder / "REUSED.DOC", fixture::ReusedPacketDocument(250, 8u << 20));
    Bytes sparse = fixture::Build(SmallPrefix());
    Save(folder / "SPARSE.DOC", sparse);
    // Ten times the long text: 5 GiB for the full run.
    std::filesystem::resize_file(folder / "SPARSE.DOC", sparse.size() + 10 * (std::strtoull(argv[2], nullptr, 10) << 20));
    return 0;
}
