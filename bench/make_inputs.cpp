// Makes the benchmark's inputs with the project's fixture maker:
//   BIG.DOC      a document with a small prefix and a long text
//   PACKETS.DOC  1000 surviving packets over 250 blocks
//   MANY\        documents, setup files and other files under mixed-case names
//   CHAIN1.DOC   a chain of N blocks, CHAIN2.DOC one of 2N
//   SMALL.DOC    a small document
// Sizes are given on the command line, so that a quick run can make small ones.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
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
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_inputs FOLDER TEXT_MIB FILES CHAIN_BLOCKS\n");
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
    Save(folder / "SMALL.DOC", fixture::Build(SmallPrefix()));
    return 0;
}
