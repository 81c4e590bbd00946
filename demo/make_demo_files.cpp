// Writes the demonstration files into the folder given: a document whose
// prefix carries what KELDOR strips (a deleted packet, font and printer
// packets that no longer fit the machine, a stale formatter hash table,
// document flags gone wrong, a packet type nothing names), spread over two
// index blocks, also under a long host name; the same letter with its first
// block's link to the next gone astray, which KELDOR cannot repair; a setup
// file with a deleted packet; and a printer resource file.
#include <cstdio>
#include <string>

#include "fixtures/fixture.h"

namespace {

using fixture::Bytes;
using fixture::Packet;
using fixture::Pattern;
using fixture::TextBytes;
using namespace std::string_view_literals;

bool Save(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

Bytes DamagedLetter() {
    fixture::PrefixFile letter = fixture::LetterARepairChanges();
    letter.text = TextBytes("Dear reader,\r\nthis is the text of the demonstration letter.\r\n");
    return fixture::Build(letter);
}

// The letter whose first block leads past the end of the file: KELDOR
// stops there, and the salvage ends the chain at that block.
Bytes LostLetter() {
    fixture::PrefixFile letter = fixture::LetterARepairChanges();
    letter.blocks[0].next = 0x7FFF0000;
    letter.text = TextBytes("Dear reader,\r\nthis letter lost the link to its second index block.\r\n");
    return fixture::Build(letter);
}

// A setup file with a deleted packet between two that stay.
Bytes Setup() {
    fixture::PrefixFile setup;
    setup.fileType = fixture::kSetup;
    setup.blocks = {{.packets = {{.type = 20, .data = Pattern(16, 0x01)},
                                 {.type = 0xFFFF, .data = Pattern(10, 0x20)},
                                 {.type = 26, .data = TextBytes("STANDARD.PRS")}}}};
    return fixture::Build(setup);
}

// A printer resource file with a name and three fonts.
Bytes Printer() {
    fixture::PrinterResourceFile printer;
    printer.nameBlock = fixture::NameBlock("Workshop Laser 600");
    printer.sections[0] = {0x20, 0x10};
    printer.lists = {{.at = fixture::FontBase(printer) + 0x30, .entrySize = 8, .entryCount = 3,
                      .fonts = {"Courier 10cpi", "Helvetica 12pt", "Times Roman 10pt Bold"}}};
    return fixture::Build(printer);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_demo_files FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    // The long name stands for a file as today's machines name them; the
    // programs reach it by its short name.
    if (!Save(folder + "/LETTER.DOC", DamagedLetter()) || !Save(folder + "/SETUP.FIL", Setup()) ||
        !Save(folder + "/LASER.PRS", Printer()) || !Save(folder + "/Letter to a friend.wp5", DamagedLetter()) ||
        !Save(folder + "/LOST.DOC", LostLetter())) {
        std::fprintf(stderr, "cannot write the demonstration files in %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
