// A rebuilt prefix, as KELDOR writes it: the entries it keeps, packed four
// to a block, each block followed by its packets' data. KELDOR writes one;
// wpcheck foretells it with a reader of its own and lays it out alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shared/prefix.h"

// The walk stops once this many entries are kept.
constexpr std::size_t kKeptEntryLimit = 1000;
// Packet data is copied in pieces of at most this many bytes.
constexpr std::size_t kCopyBufferSize = 35000;

// A packet entry that the rebuilt prefix keeps, and the data written for it.
// The flag sits beside the entry's own fields, in the room their alignment
// leaves: a table of a thousand takes 24 KiB, not 32.
struct KeptEntry {
    PacketIndexEntry entry;
    bool standardFlags = false;   // data is StandardDocumentFlags, not input bytes
    std::int64_t dataSize = 0;    // a graphic image's actual length, or packetLength
};

// What KELDOR's option letters ask of a document's rebuild. A setup file
// is rebuilt as with D, whatever the letters.
struct RepairLetters {
    bool useStandardFlags = true;   // not F: the flags packet is written new
    bool stripDeletedOnly = false;  // D: every entry but a deleted one is kept (and so F and H)
    bool keepHashTable = false;     // H
};

// Letters in either case; any other character is passed over.
RepairLetters ReadRepairLetters(std::string_view letters);

enum class Keeping { Drops, Keeps, WritesStandardFlags };

// What a rebuild does with an entry of a type.
Keeping RebuildKeeps(std::uint16_t type, const RepairLetters& letters);

// The fields of the output are signed 32-bit; the sums behind them are kept
// wider and wrap when stored, as 32-bit arithmetic would.
std::int32_t WrapToInt32(std::int64_t value);

// The data a document's graphic image entry carries: up to the document
// text. Negative for an entry that starts behind the text, which no rebuild
// can carry.
std::int64_t GraphicImageDataSize(PacketIndexEntry entry, std::int32_t documentOffset);

// What a rebuild of the kept entries meets first, as its copy meets them
// in turn and then the text.
enum class RebuildStop {
    None,
    ShortRead,  // an entry's data that cannot be read in full: the copy fails there
    TextLost,   // a document's image that begins behind the text, or a text
                // that would not come through whole and where it belongs
};

// The text comes through when it lies within the file, behind the header
// and every index block read (blocksEnd: where the one that lies furthest
// ends), and inside no kept packet's data; otherwise the copy would lose
// it, or begin it with bytes of the prefix. at comes back as the entry the
// rebuild stops at, or count when it stops at the text.
RebuildStop FirstStop(const KeptEntry* kept, std::size_t count, bool document, std::int32_t documentOffset,
                      std::uint64_t fileSize, std::int64_t blocksEnd, std::size_t& at);

// The document offset of a rebuilt prefix of blockCount blocks.
std::int32_t RebuiltDocumentOffset(std::size_t blockCount, std::int64_t dataLength);

// Points the four entries of a rebuilt block at their data, which lies
// behind the block one after another. at is where the block lies, and comes
// back as where the next one does; the last block leads nowhere.
void LayOutRebuiltBlock(const KeptEntry* group, bool last, std::int64_t& at, IndexBlock& block);
