#include "wpcheck/salvage.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>

#include "shared/bytes.h"
#include "shared/chain.h"
#include "shared/prefix.h"
#include "shared/text.h"
#include "wpcheck/facts.h"

namespace wpcheck {
namespace {

// A chain longer than this is not followed: a copy is refused.
constexpr std::size_t kMostBlocks = std::size_t{1} << 16;

std::string Hex(std::int64_t value) { return HexText(static_cast<std::uint32_t>(value)); }

bool ReadExactly(const ByteSource& read, std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    return read(offset, into, count) == count;
}

// The parts of the prefix that lie in the file, none over another: each
// start, its end and what it is.
struct Part {
    std::int64_t end = 0;
    std::string name;
};
using Parts = std::map<std::int64_t, Part>;

// The part [start, end) runs into, or null.
const Part* Meets(const Parts& parts, std::int64_t start, std::int64_t end) {
    auto after = parts.upper_bound(start);
    if (after != parts.begin() && std::prev(after)->second.end > start) return &std::prev(after)->second;
    if (after != parts.end() && after->first < end) return &after->second;
    return nullptr;
}

struct BlockRead {
    std::int64_t offset = 0;
    IndexBlock block;
};

struct Walked {
    std::vector<BlockRead> blocks;
    SalvageChange ended;     // where the chain is ended, when it is
    bool endedEarly = false;
    bool cutByEnd = false;   // a block or packet the file's end cuts short: it was truncated
    Parts parts;
};

void EndChain(Walked& walked, std::string why) {
    walked.endedEarly = true;
    walked.ended = {ChangeKind::ChainEnded, static_cast<std::int64_t>(walked.blocks.size()), 0, 0, 0, 0, std::move(why)};
}

// The chain as far as KELDOR follows it (to a next-block offset of 0, or a
// block already read), ended before the first block that does not read
// whole: cut short by the file's end, or lying over the header or another
// block. False where not even the first does.
bool WalkChain(std::uint64_t size, const ByteSource& read, Walked& walked) {
    walked.parts[0] = {std::int64_t{kHeaderSize}, "the header"};
    std::int64_t at = kFirstBlockOffset;
    while (true) {
        std::string number = std::to_string(walked.blocks.size() + 1);
        std::string place = "block " + number + ", at " + Hex(at) + " hex, ";
        if (walked.blocks.size() == kMostBlocks) return false;
        if (static_cast<std::uint64_t>(at) + kIndexBlockSize > size) {
            walked.cutByEnd = true;
            if (walked.blocks.empty()) return false;
            EndChain(walked, "the next, " + place + "would run past the end of the file");
            return true;
        }
        if (const Part* met = Meets(walked.parts, at, at + std::int64_t{kIndexBlockSize})) {
            bool back = met->name.starts_with("index block ") && walked.parts.count(at) > 0;
            EndChain(walked, back ? "its next-block offset leads back to " + met->name
                                  : "the next, " + place + "would lie over " + met->name);
            return true;
        }
        std::array<std::uint8_t, kIndexBlockSize> bytes;
        if (!ReadExactly(read, static_cast<std::uint64_t>(at), bytes.data(), bytes.size())) {
            walked.cutByEnd = true;
            if (walked.blocks.empty()) return false;
            EndChain(walked, "the next, " + place + "cannot be read");
            return true;
        }
        walked.blocks.push_back({at, DecodeIndexBlock(bytes.data())});
        walked.parts[at] = {at + std::int64_t{kIndexBlockSize}, "index block " + number};
        std::int32_t next = walked.blocks.back().block.header.nextBlockOffset;
        if (next == 0) return true;
        at = FilePosition(next);
    }
}

struct PacketAt {
    std::int64_t block = 0;  // from 1
    int index = 0;
    std::int64_t entryAt = 0;
    PacketIndexEntry entry;
    bool dropped = false;
};

bool CarriesData(const PacketIndexEntry& entry) {
    return entry.packetType != kPacketEndOfPrefix && entry.packetType != kPacketDeleted && entry.packetLength != 0;
}

std::string PacketName(const PacketAt& packet) {
    return "packet " + std::to_string(packet.block) + "." + std::to_string(packet.index);
}

// Where a graphic image packet's images end, by its own table: a count of
// images, the size of each, then the images. Its length field often says
// less. 0 where the table does not lie within the file.
std::int64_t ImagesEnd(std::uint64_t size, const ByteSource& read, std::int64_t start) {
    std::uint8_t count[2];
    if (!ReadExactly(read, static_cast<std::uint64_t>(start), count, 2)) return 0;
    int images = ReadU16(count, 0);
    std::int64_t end = start + 2 + 4 * std::int64_t{images};
    for (int i = 0; i < images; ++i) {
        std::uint8_t field[4];
        if (!ReadExactly(read, static_cast<std::uint64_t>(start + 2 + 4 * i), field, 4)) return 0;
        end += ReadU32(field, 0);
        if (static_cast<std::uint64_t>(end) > size) return 0;
    }
    return end;
}

void Drop(PacketAt& packet, std::string why, SalvagePlan& plan) {
    packet.dropped = true;
    plan.changes.push_back({ChangeKind::PacketDropped, packet.block, packet.index, packet.entry.packetType, 0, 0, std::move(why)});
}

// Every entry's data checked in the walk's order against the file's end
// and the parts before it; what passes becomes a part itself.
std::vector<PacketAt> CheckPackets(std::uint64_t size, Walked& walked, SalvagePlan& plan) {
    std::vector<PacketAt> packets;
    for (std::size_t b = 0; b < walked.blocks.size(); ++b) {
        for (int index = 1; index <= kEntriesPerBlock; ++index) {
            PacketAt packet{static_cast<std::int64_t>(b + 1), index, walked.blocks[b].offset + 10 * index,
                            walked.blocks[b].block.entries[static_cast<std::size_t>(index - 1)], false};
            if (!CarriesData(packet.entry)) continue;
            // Taken as the readers take them: the offset unsigned, the length too.
            std::int64_t start = FilePosition(packet.entry.packetOffset);
            std::int64_t end = start + FilePosition(packet.entry.packetLength);
            if (static_cast<std::uint64_t>(end) > size) {
                walked.cutByEnd = walked.cutByEnd || static_cast<std::uint64_t>(start) < size;
                Drop(packet, "its data runs past the end of the file", plan);
            } else if (const Part* met = Meets(walked.parts, start, end)) {
                Drop(packet, "its data runs into " + met->name, plan);
            } else {
                walked.parts[start] = {end, PacketName(packet) + "'s data"};
            }
            packets.push_back(packet);
        }
    }
    return packets;
}

// Where the prefix that was read ends: its last block or packet; a graphic
// image packet's images as its table gives them.
std::int64_t PrefixEnd(std::uint64_t size, const ByteSource& read, const Walked& walked, const std::vector<PacketAt>& packets) {
    std::int64_t end = kHeaderSize;
    for (const BlockRead& block : walked.blocks) end = std::max(end, block.offset + std::int64_t{kIndexBlockSize});
    for (const PacketAt& packet : packets) {
        if (packet.dropped || packet.block > static_cast<std::int64_t>(walked.blocks.size())) continue;
        std::int64_t start = FilePosition(packet.entry.packetOffset);
        end = std::max(end, start + FilePosition(packet.entry.packetLength));
        if (packet.entry.packetType == kPacketGraphicImageData) end = std::max(end, ImagesEnd(size, read, start));
    }
    return end;
}

void PatchU32(SalvagePlan& plan, std::uint64_t at, std::uint32_t value) {
    Patch patch{at, std::vector<std::uint8_t>(4)};
    WriteU32(patch.bytes.data(), 0, value);
    plan.patches.push_back(std::move(patch));
}

// A document's text: where its offset says, unless that cannot be right
// (then it is moved to where the kept prefix ends). Into a text start that
// can be right, a stray block reaching in ends the chain before it, and one
// packet reaching in is dropped; an index block or two packets say the
// offset is what is wrong.
void PlaceText(std::uint64_t size, const ByteSource& read, const PrefixHeader& header, Walked& walked,
               std::vector<PacketAt>& packets, SalvagePlan& plan) {
    std::int64_t text = header.documentOffset;  // signed, as the field holds it
    std::string wrong;
    if (text < 0) {
        wrong = "it was negative";
    } else if (static_cast<std::uint64_t>(text) > size) {
        wrong = "it lay past the end of the file";
    } else if (text < std::int64_t{kHeaderSize}) {
        wrong = "it lay inside the header";
    } else {
        // What reaches into the text. The first block of the chain that
        // does: an index block, and the offset is what is wrong; anything
        // else (a next-block offset gone astray), and the chain ends before
        // it. Then the packets: more than one, and the offset is wrong; one
        // alone is what is wrong itself (its offset or its length).
        std::size_t blocksBefore = walked.blocks.size();
        for (std::size_t b = 0; b < walked.blocks.size(); ++b) {
            if (walked.blocks[b].offset + std::int64_t{kIndexBlockSize} <= text) continue;
            if (b == 0 || walked.blocks[b].block.header.blockType == kIndexBlockType) {
                wrong = walked.blocks[b].offset < text ? "it lay inside index block " + std::to_string(b + 1)
                                                       : "index blocks lay behind it";
            }
            blocksBefore = b;
            break;
        }
        std::vector<PacketAt*> reaching;
        for (PacketAt& packet : packets) {
            if (packet.dropped || packet.block > static_cast<std::int64_t>(blocksBefore)) continue;
            std::int64_t start = FilePosition(packet.entry.packetOffset);
            if (start + FilePosition(packet.entry.packetLength) > text) reaching.push_back(&packet);
        }
        if (wrong.empty() && blocksBefore < walked.blocks.size()) {
            std::int64_t lost = walked.blocks[blocksBefore].offset;
            walked.blocks.resize(blocksBefore);
            EndChain(walked, "the next, block " + std::to_string(blocksBefore + 1) + ", at " + Hex(lost) +
                                 " hex, would lie inside the document text");
        }
        if (wrong.empty() && reaching.size() > 1) {
            wrong = "the data of " + std::to_string(reaching.size()) + " packets lay behind it";
        }
        if (wrong.empty()) {
            for (PacketAt* packet : reaching) Drop(*packet, "its data runs into the document text", plan);
            return;
        }
    }
    std::int64_t end = PrefixEnd(size, read, walked, packets);
    // A text said to lie past the end, and a prefix the end cuts short:
    // the file was cut off, and its text with it.
    if (walked.cutByEnd && text > 0 && static_cast<std::uint64_t>(text) > size) {
        plan.refused = "its text is gone: the file ends inside its prefix";
    } else if (static_cast<std::uint64_t>(end) >= size) {
        plan.refused = "its text is gone: nothing lies behind its prefix";
    } else {
        plan.changes.push_back({ChangeKind::DocumentOffsetMoved, 0, 0, 0, text, end, wrong});
        PatchU32(plan, 4, static_cast<std::uint32_t>(end));
    }
}

}  // namespace

SalvagePlan PlanSalvage(std::uint64_t size, const ByteSource& read) {
    SalvagePlan plan;
    std::array<std::uint8_t, kHeaderSize> bytes;
    if (size < kHeaderSize || !ReadExactly(read, 0, bytes.data(), bytes.size())) {
        plan.refused = "it is shorter than a prefix's header";
        return plan;
    }
    PrefixHeader header = DecodeHeader(bytes.data());
    bool document = IsDocumentFile(header);
    if (!IsWPCorpFile(header) || (!document && !IsSetupFile(header))) {
        plan.refused = "only documents and setup files are salvaged";
    } else if (header.encryptionKey != 0) {
        plan.refused = "it is locked with a password (its key is not 0): its text cannot be read without it";
    } else if (header.majorVersion >= 2) {
        plan.refused = "it is a WordPerfect 6 or later file, whose prefix has another shape";
    }
    if (!plan.refused.empty()) return plan;
    Walked walked;
    if (!WalkChain(size, read, walked)) {
        plan.refused = walked.blocks.size() == kMostBlocks ? "its chain runs on past " + std::to_string(kMostBlocks) + " blocks"
                                                          : "its text is gone: the file ends inside its first index block";
        return plan;
    }
    std::vector<PacketAt> packets = CheckPackets(size, walked, plan);
    if (document) PlaceText(size, read, header, walked, packets, plan);
    if (!plan.refused.empty()) {
        plan.changes.clear();  // nothing is changed where nothing is written
        return plan;
    }
    if (walked.endedEarly) {
        plan.changes.insert(plan.changes.begin(), walked.ended);
        PatchU32(plan, static_cast<std::uint64_t>(walked.blocks.back().offset) + 6, 0);
    }
    // Only the blocks kept are mended.
    for (const PacketAt& packet : packets) {
        if (!packet.dropped || packet.block > static_cast<std::int64_t>(walked.blocks.size())) continue;
        Patch patch{static_cast<std::uint64_t>(packet.entryAt), std::vector<std::uint8_t>(kIndexEntrySize, 0)};
        WriteU16(patch.bytes.data(), 0, kPacketDeleted);
        plan.patches.push_back(std::move(patch));
    }
    std::erase_if(plan.changes, [&](const SalvageChange& change) {
        return change.kind == ChangeKind::PacketDropped && change.block > static_cast<std::int64_t>(walked.blocks.size());
    });
    std::sort(plan.patches.begin(), plan.patches.end(), [](const Patch& a, const Patch& b) { return a.at < b.at; });
    return plan;
}

ByteSource SalvagedBytes(const SalvagePlan& plan, const ByteSource& read) {
    return [&plan, read](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        std::size_t got = read(offset, into, count);
        for (const Patch& patch : plan.patches) {
            for (std::size_t i = 0; i < patch.bytes.size(); ++i) {
                std::uint64_t at = patch.at + i;
                if (at >= offset && at < offset + got) into[at - offset] = patch.bytes[i];
            }
        }
        return got;
    };
}

std::string DescribeChange(const SalvageChange& change) {
    switch (change.kind) {
        case ChangeKind::ChainEnded:
            return "chain ended at block " + std::to_string(change.block) + " (" + change.why + ")";
        case ChangeKind::PacketDropped:
            return "packet " + std::to_string(change.block) + "." + std::to_string(change.index) + " (type " +
                   HexText(change.type) + " hex) dropped (" + change.why + ")";
        case ChangeKind::DocumentOffsetMoved:
            return "document offset moved from " + Hex(change.from) + " to " + Hex(change.to) + " hex (" + change.why + ")";
    }
    return {};
}

}  // namespace wpcheck
