// The picture of one file: the file to scale as it stands, with an offset
// axis, labels, the chain's links and the findings at their places, and
// under it, on the same scale, the file as KELDOR would write it. Whatever
// the file holds, the number of shapes is bounded: past a few dozen blocks
// or a few hundred packets a bar is drawn a column of pixels at a time.
#include "wpcheck/picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "shared/prefix.h"
#include "shared/text.h"
#include "wpcheck/picture_canvas.h"

namespace wpcheck {
namespace {

using namespace svg;

constexpr std::size_t kDrawnBlocks = 64;   // more are drawn as a band
// Also the most strips DrawOverlaps draws, and the most blocks and packets together that the
// repaired bar shows one by one.
constexpr std::size_t kDrawnPieces = 256;  // more make a bar drawn by columns
// Findings past these share one closing line: 20 findings give 14 rows and then "and 6 more
// findings, in the record".
constexpr std::size_t kDrawnFindings = 14;

// ---- The file as it stands ----

// A segment's size as its label gives it: in bytes, or in KiB and up.
std::string Bytes(std::int64_t count) { return count < 1024 ? std::to_string(count) + " B" : HumanSize(count); }

// The file types WordPerfect writes a printer's resources in: PRS and ALL.
bool IsPrinterFileType(int fileType) { return fileType == kFileTypePrinterResource || fileType == kFileTypePrinterResourceAll; }

// The entries a repair keeps, by block and index, in order, to look up.
std::vector<std::pair<std::int64_t, int>> KeptEntries(const RepairLayout& repair) {
    // Has to be sorted, as StandingSegments looks each packet up with binary_search. Pairs compare
    // by block first, then by index, so 1.9 comes before 2.0.
    std::vector<std::pair<std::int64_t, int>> kept;
    for (const KeptPacket& k : repair.packets) kept.emplace_back(k.block, k.index);
    std::sort(kept.begin(), kept.end());
    return kept;
}

// The segments come back in painting order, from the bottom up: gap, header, text or resources,
// the band of undrawn blocks, blocks, packets. DrawSegments and DrawColumns both let a later
// segment cover an earlier one, so a packet lying over a block hides it. Without detailed, blocks
// and packets get no title, label or size: a bar drawn by columns uses only a segment's kind,
// extent and dropped mark.
std::vector<Segment> StandingSegments(const PictureFacts& facts, bool detailed) {
    const HeaderFacts& h = facts.header;
    auto size = static_cast<std::int64_t>(h.size);
    std::vector<Segment> segments;
    // The gap spans the whole file and lies under everything else, so it shows wherever nothing
    // covers it. It must stay the first segment: the sweep at the end starts behind it, and erases
    // it by its place.
    segments.push_back({0, size, kGapKind, "not pointed at by any entry", {}, {}, false});
    // Without a WPC header no offset is to be had, and the whole bar is the gap.
    if (!h.wpc) return segments;
    segments.push_back({0, std::min<std::int64_t>(kHeaderSize, size), kHeaderKind, "header, 16 bytes", "header", Bytes(kHeaderSize), false});
    // An offset at or past the file's end gives no segment: at exactly the end the text would be
    // empty, and past it the length would be negative.
    if (h.document && h.documentOffset >= 0 && h.documentOffset < size) {
        std::int64_t length = size - h.documentOffset;
        segments.push_back({h.documentOffset, size, kTextKind,
                            "document text, " + std::to_string(length) + " bytes at " + HexOf(h.documentOffset) + " hex",
                            "document text", Bytes(length), false});
    } else if (IsPrinterFileType(h.fileType) && h.documentOffset >= 0 && h.documentOffset < size) {
        // A printer file's prefix is followed by its resources, which are
        // no gap: VOLUGANT reads the printer's name and fonts there.
        std::int64_t length = size - h.documentOffset;
        segments.push_back({h.documentOffset, size, kResourceKind,
                            "printer resources (the printer's name, its fonts), " + std::to_string(length) + " bytes at " +
                                HexOf(h.documentOffset) + " hex",
                            "printer resources", Bytes(length), false});
    }
    // Pushed before the blocks themselves, so that those kept for the picture are painted on top
    // of the band.
    if (facts.leftOut > 0 && facts.blocksTo > facts.blocksFrom) {
        // Where the blocks beyond those kept for the picture lie, at least.
        segments.push_back({facts.blocksFrom, facts.blocksTo, kUndrawnBlocksKind,
                            std::to_string(facts.blockCount) + " index blocks lie here, not each drawn", {}, {}, false});
    }
    for (const BlockFacts& b : facts.blocks) {
        std::int64_t at = FilePosition(b.offset);
        Segment s{at, at + std::int64_t{kIndexBlockSize}, kBlockKind, {}, {}, {}, false};
        if (detailed) {
            s.title = "index block " + std::to_string(b.number) + " at " + HexOf(at) + " hex, next block at " +
                      HexOf(FilePosition(b.nextBlockOffset)) + " hex";
            s.label = "block " + std::to_string(b.number);
            s.size = Bytes(kIndexBlockSize);
        }
        segments.push_back(std::move(s));
    }
    // Made once, ahead of the loop, so that each packet costs one binary search and not a walk
    // through all that the repair keeps.
    std::vector<std::pair<std::int64_t, int>> kept = KeptEntries(facts.repair);
    for (const PacketFacts& p : facts.packets) {
        // These entries have no bytes to show. Deleted packets do, and are drawn, although
        // DrawOverlaps passes over them.
        if (p.type == kPacketEndOfPrefix || p.length == 0 || p.offset < 0) continue;
        // The offset is widened before the length is added, so that the sum is made in 64 bits.
        Segment s{p.offset, std::int64_t{p.offset} + p.length, PacketKind(p.type), {}, {}, {}, false};
        if (detailed) {
            // Packets are named block.index here and in the repaired bar alike, so that one can be
            // followed from the one to the other.
            s.title = "packet " + std::to_string(p.block) + "." + std::to_string(p.index) + ": " + p.description + ", type " +
                      HexOf(p.type) + " hex, " + std::to_string(p.length) + " bytes at " + HexOf(p.offset) + " hex";
            s.label = "type " + HexOf(p.type);
            s.size = Bytes(p.length);
        }
        // A repair that stops leaves no file: it keeps nothing and drops
        // nothing, whatever it had written when it stopped.
        s.dropped = facts.repair.taken && !facts.repair.fails &&
                    !std::binary_search(kept.begin(), kept.end(), std::pair<std::int64_t, int>{p.block, p.index});
        segments.push_back(std::move(s));
    }
    // The gap is named only where some of it shows.
    std::vector<std::pair<std::int64_t, std::int64_t>> covered;
    // Starts at 1 to leave out the gap itself, which would otherwise cover the whole file.
    for (std::size_t i = 1; i < segments.size(); ++i) covered.emplace_back(segments[i].from, segments[i].to);
    std::sort(covered.begin(), covered.end());
    // The sweep goes through the extents by their start and keeps the farthest end met. In a file
    // of 100 bytes, 0-16, 16-60 and 50-100 bring reach to 16, 60 and 100, and the gap goes. Were
    // the second 20-60, its start would lie past 16: the sweep stops there and the gap stays.
    std::int64_t reach = 0;
    for (const auto& [from, to] : covered) {
        if (from > reach) break;
        reach = std::max(reach, to);
    }
    if (reach >= size) segments.erase(segments.begin());
    return segments;
}

// Bytes that two packets claim, in a strip under the bar.
void DrawOverlaps(Canvas& canvas, const Scale& scale, const PictureFacts& facts, double y) {
    // Spans are taken in order of their start, each against the farthest end reached before it.
    // Packets at 100-200, 150-180 and 170-260 give the strips 150-180 and 170-200: the third is
    // measured against 200, not against the 180 of its neighbour.
    std::vector<std::pair<std::int64_t, std::int64_t>> spans;
    for (const PacketFacts& p : facts.packets) {
        // A deleted packet counts as claiming no bytes, so one whose space is used again by
        // another makes no overlap.
        if (p.type == kPacketEndOfPrefix || p.type == kPacketDeleted || p.length == 0 || p.offset < 0) continue;
        spans.emplace_back(p.offset, std::int64_t{p.offset} + p.length);
    }
    std::sort(spans.begin(), spans.end());
    // Below any offset let through above, so that the first span never counts as an overlap.
    std::int64_t reach = -1;
    std::size_t drawn = 0;
    for (const auto& [from, to] : spans) {
        // Once kDrawnPieces strips are drawn the rest are left out, which keeps the number of
        // shapes bounded.
        if (from < reach && drawn < kDrawnPieces) {
            Rect(canvas, X(scale, static_cast<double>(from)), X(scale, static_cast<double>(std::min(reach, to))), y, 5,
                 kOverlapKind.colour, "bytes that two packets claim");
            SawKind(canvas, kOverlapKind, from);
            ++drawn;
        }
        // The larger end is kept, as a span may lie wholly within an earlier one.
        reach = std::max(reach, to);
    }
}

// Both ranges are half-open: 100-150 and 150-200 only touch and give false, while 100-151 and
// 150-200 share byte 150 and give true.
bool Intersects(std::int64_t from, std::int64_t to, std::int64_t otherFrom, std::int64_t otherTo) {
    return from < otherTo && otherFrom < to;
}

// Each block's link to the next as an arc above the bar; a link that loops
// back, leads past the end or into something else is drawn as damage.
void DrawLinks(Canvas& canvas, const Scale& scale, const PictureFacts& facts, double barTop) {
    const HeaderFacts& h = facts.header;
    auto size = static_cast<std::int64_t>(h.size);
    if (facts.blocks.empty()) return;
    // With blocks left out the chain at hand is not whole, and links drawn from it would mislead;
    // so a band stands for it, as it does for more blocks than can be drawn one by one.
    if (facts.blocks.size() > kDrawnBlocks || facts.leftOut > 0) {
        std::int64_t low = facts.blocksFrom, high = facts.blocksTo;
        double x1 = X(scale, static_cast<double>(low));
        double x2 = X(scale, static_cast<double>(high));
        Rect(canvas, x1, x2, barTop - 14, 8, kBlockKind.colour, "the index blocks lie here", " fill-opacity=\"0.4\"");
        Text(canvas, x1, barTop - 20,
             std::to_string(facts.blockCount) + " index blocks; their links are drawn for chains of at most " +
                 std::to_string(kDrawnBlocks));
        return;
    }
    for (std::size_t i = 0; i < facts.blocks.size(); ++i) {
        const BlockFacts& b = facts.blocks[i];
        // A next offset of 0 ends the chain: there is no link to draw.
        if (b.nextBlockOffset == 0) continue;
        std::int64_t from = FilePosition(b.offset);
        std::int64_t to = FilePosition(b.nextBlockOffset);
        std::int64_t toEnd = to + std::int64_t{kIndexBlockSize};
        std::string fault;
        bool earlier = false;
        // Positions are compared, not block numbers, and j runs up to i itself, so a block that
        // links to its own place loops back too. The walk is quadratic, but the check above leaves
        // at most 64 blocks, so at most 2080 comparisons.
        for (std::size_t j = 0; j <= i; ++j) earlier = earlier || FilePosition(facts.blocks[j].offset) == to;
        // The first fault that fits is the one named. Packet data comes last, and is looked at
        // only where none of these holds.
        if (earlier) fault = "loops back";
        else if (toEnd > size) fault = "leads past the end of the file";
        else if (to < std::int64_t{kHeaderSize}) fault = "leads into the header";
        else if (h.document && h.documentOffset >= 0 && Intersects(to, toEnd, h.documentOffset, size)) fault = "leads into the document text";
        // One packet hit is enough: the check at the top of the loop ends it once a fault is set,
        // whether here or by the tests above.
        for (const PacketFacts& p : facts.packets) {
            if (!fault.empty()) break;
            if (p.type != kPacketEndOfPrefix && p.length != 0 && p.offset >= 0 && Intersects(to, toEnd, p.offset, std::int64_t{p.offset} + p.length)) {
                fault = "leads into packet data";
            }
        }
        // Both ends sit over the middle of their blocks. A target past the file's end still gets a
        // place of its own, because LayoutPicture counts each link's target into the reach of the
        // scale.
        double x1 = X(scale, static_cast<double>(from) + kIndexBlockSize / 2.0);
        // The height is that of the curve's control points, and the line rises about three
        // quarters as far. A link on over 60 pixels gets 60 * 0.35 = 21, the same span back 35;
        // the upper limits of 30 and 44 keep both within the room left above the bar.
        double x2 = X(scale, static_cast<double>(to) + kIndexBlockSize / 2.0);
        // Links back arc higher than links on, so that a loop stands apart.
        double height = to < from ? std::clamp(std::abs(x2 - x1) * 0.35 + 14, 26.0, 44.0)
                                  : std::clamp(std::abs(x2 - x1) * 0.35, 10.0, 30.0);
        const char* colour = fault.empty() ? kLinkColour : kDamageColour;
        // The arrowheads are references by id, and show only if markers called link and fault are
        // defined in the same SVG, into which LayoutPicture puts kDefinitions.
        canvas.body += "<path d=\"M" + Px(x1) + "," + Px(barTop) + " C" + Px(x1) + "," + Px(barTop - height) + " " + Px(x2) + "," +
                       Px(barTop - height) + " " + Px(x2) + "," + Px(barTop - 1) + "\" fill=\"none\" stroke=\"" + colour +
                       "\" stroke-width=\"1.5\" marker-end=\"url(#" + (fault.empty() ? "link" : "fault") + ")\"><title>" +
                       Escaped("block " + std::to_string(b.number) + " at " + HexOf(from) + " hex links to " + HexOf(to) + " hex" +
                               (fault.empty() ? std::string() : ": it " + fault)) +
                       "</title></path>\n";
        // The prefix "line:" tells DrawLegend to draw the swatch as a line in the colour after it,
        // not as a box.
        if (fault.empty()) {
            SawMark(canvas, std::string("line:") + kLinkColour, "next-block link");
        } else {
            SawMark(canvas, std::string("line:") + kDamageColour, "link at fault");
        }
    }
}

// The findings, each in its severity's colour: marked at its place on the
// bar, and named on a row of its own below.
double DrawFindings(Canvas& canvas, const Scale& scale, const std::vector<Finding>& findings, double barTop, double firstRow) {
    // Pointers are sorted, not the findings, which belong to the caller and stay in their order.
    std::vector<const Finding*> order;
    for (const Finding& f : findings) order.push_back(&f);
    // Findings with a place come first, by place. Two without one compare as equal, and the stable
    // sort leaves them in the order they were given.
    std::stable_sort(order.begin(), order.end(), [](const Finding* a, const Finding* b) {
        bool placedA = a->at != kNoPlace, placedB = b->at != kNoPlace;
        if (placedA != placedB) return placedA;
        return placedA && a->at < b->at;
    });
    double y = firstRow;
    std::size_t shown = 0;
    if (order.empty()) {
        Text(canvas, kLeft, y, "no findings");
        // The line for no findings takes a row as well, so that the caller can go on from the
        // returned y in either case.
        return y + kRowHeight;
    }
    for (const Finding* f : order) {
        // The cut comes after the sorting, so findings with a place are shown ahead of those
        // without, the lowest offsets first.
        if (shown == kDrawnFindings) break;
        const char* colour = f->severity == Severity::Damage ? kDamageColour : kNoteColour;
        SawMark(canvas, colour, f->severity == Severity::Damage ? "finding of damage" : "note");
        std::string line = f->code + ": " + f->message;
        if (f->at != kNoPlace) {
            // A place before the file's start is marked at its first byte.
            double x = X(scale, static_cast<double>(std::max<std::int64_t>(f->at, 0)));
            Line(canvas, x, barTop, x, barTop + kBarHeight, colour, " stroke-width=\"2\"");
            canvas.body += "<polygon points=\"" + Px(x - 4) + "," + Px(barTop + kBarHeight + 8) + " " + Px(x + 4) + "," +
                           Px(barTop + kBarHeight + 8) + " " + Px(x) + "," + Px(barTop + kBarHeight + 1) + "\" fill=\"" + colour +
                           "\"><title>" + Escaped(line) + "</title></polygon>\n";
            Line(canvas, x, barTop + kBarHeight + 8, x, y - 4, colour, " stroke-dasharray=\"2,2\"");
            // The text goes to the right of its dashed line where it fits, else to the left,
            // ending at the line. Where neither has room it starts at the margin, and Text widens
            // the picture for it.
            bool roomRight = x + 4 + TextWidth(line) <= kLeft + kWidth;
            if (roomRight) {
                Text(canvas, x + 4, y, line, std::string("fill=\"") + colour + "\"");
            } else if (x - 4 - TextWidth(line) >= 0) {
                Text(canvas, x - 4, y, line, std::string("fill=\"") + colour + "\" text-anchor=\"end\"");
            } else {
                Text(canvas, kLeft, y, line, std::string("fill=\"") + colour + "\"");
            }
        } else {
            Text(canvas, kLeft, y, line, std::string("fill=\"") + colour + "\"");
        }
        // Each finding has a row to itself, so that texts of findings at nearly the same place do
        // not run into each other.
        y += kRowHeight;
        ++shown;
    }
    if (order.size() > shown) {
        Text(canvas, kLeft, y, "and " + std::to_string(order.size() - shown) + " more findings, in the record");
        y += kRowHeight;
    }
    return y;
}

// ---- The file as KELDOR would write it ----

std::vector<Segment> RepairedSegments(const RepairLayout& repair, bool document, bool detailed) {
    // Offsets here are places in KELDOR's copy, not in the file. No gap is laid beneath, so a
    // stretch that no segment covers stays white. The painting order is that of the standing bar:
    // header, blocks, packets, text.
    std::vector<Segment> segments;
    segments.push_back({0, kHeaderSize, kHeaderKind, "header, 16 bytes", "header", Bytes(kHeaderSize), false});
    for (std::size_t b = 0; b < repair.blocks.size(); ++b) {
        std::int64_t at = repair.blocks[b];
        Segment s{at, at + std::int64_t{kIndexBlockSize}, kBlockKind, {}, {}, {}, false};
        if (detailed) {
            s.title = "new index block " + std::to_string(b + 1) + " at " + HexOf(at) + " hex";
            s.label = "block " + std::to_string(b + 1);
            s.size = Bytes(kIndexBlockSize);
        }
        segments.push_back(std::move(s));
    }
    for (const KeptPacket& k : repair.packets) {
        // Flags written new have no place in the file they come from, so they get a kind of their
        // own, and a title without "moved from".
        Segment s{k.to, k.to + k.length, k.standardFlags ? kStandardFlagsKind : PacketKind(k.type), {}, {}, {}, false};
        if (detailed) {
            s.title = k.standardFlags ? "standard document flags, " + std::to_string(k.length) + " bytes, written new at " + HexOf(k.to) + " hex"
                                      : "packet " + std::to_string(k.block) + "." + std::to_string(k.index) + ", type " + HexOf(k.type) +
                                            " hex, " + std::to_string(k.length) + " bytes, moved from " + HexOf(k.from) + " to " +
                                            HexOf(k.to) + " hex";
            s.label = "type " + HexOf(k.type);
            s.size = Bytes(k.length);
        }
        segments.push_back(std::move(s));
    }
    if (document && repair.textLength > 0) {
        segments.push_back({repair.textTo, repair.textTo + repair.textLength, kTextKind,
                            "document text, " + std::to_string(repair.textLength) + " bytes, moved from " + HexOf(repair.textFrom) +
                                " to " + HexOf(repair.textTo) + " hex",
                            "document text", Bytes(repair.textLength), false});
    }
    if (repair.fails) {
        // What KELDOR writes before it stops.
        std::erase_if(segments, [&](const Segment& s) { return s.from >= repair.stopsAt; });
        // Each segment left starts before the stop, so cutting its end never turns it inside out.
        // With a stop at 300, one at 280-340 becomes 280-300, and one at 300-360 is already gone.
        for (Segment& s : segments) s.to = std::min(s.to, repair.stopsAt);
    }
    return segments;
}

// Says in a few words what the repair does, for the heading of the second bar. DrawRepaired asks
// for it only once the repair is taken and has written something.
std::string RepairSummary(const PictureFacts& facts) {
    const RepairLayout& repair = facts.repair;
    const RepairOutcome& outcome = facts.outcome;
    // Failure is told first: a repair that stops leaves no file, so the counts in outcome have
    // nothing to describe.
    if (repair.fails) return "keldor would stop part-way, at " + HexOf(repair.stopsAt) + " hex of its copy, and leave no file";
    if (!outcome.changes) return "the same bytes as the file";
    std::string dropped = outcome.packetsDropped == 0   ? "no packet dropped"
                          : outcome.packetsDropped == 1 ? "1 packet dropped"
                                                        : std::to_string(outcome.packetsDropped) + " packets dropped";
    // In a WPC file the document offset is also the prefix's size, so the old offset and the
    // text's new one are the two sizes to compare. From 1000 to 900 with two packets dropped reads
    // "the prefix goes from 1000 to 900 bytes, 2 packets dropped".
    std::int64_t before = FilePosition(facts.header.documentOffset);
    if (before == repair.textTo) return "the prefix rewritten at its size, " + std::to_string(before) + " bytes, " + dropped;
    return "the prefix goes from " + std::to_string(before) + " to " + std::to_string(repair.textTo) + " bytes, " + dropped;
}

// The file as KELDOR would write it, on the scale of the file; the top of
// what comes after it is given back.
double DrawRepaired(Canvas& canvas, const Scale& scale, const PictureFacts& facts, double top) {
    const RepairLayout& repair = facts.repair;
    const HeaderFacts& h = facts.header;
    // The two early returns draw one line of text and no bar, and so take only 30 pixels of
    // height.
    if (!repair.taken) {
        Text(canvas, kLeft, top + 12, "keldor takes no such file: it would write nothing", "font-weight=\"bold\"");
        return top + 30;
    }
    // With no block written there is no copy to draw to scale, so only the reason is given.
    if (repair.fails && repair.blocks.empty()) {
        std::string why = repair.textLost ? "the document text would not come through whole"
                                          : "a block of its walk is cut short";
        Text(canvas, kLeft, top + 12, "keldor would stop before it writes anything: " + why,
             "font-weight=\"bold\" fill=\"" + std::string(kDamageColour) + "\"");
        return top + 30;
    }
    Text(canvas, kLeft, top + 12, "The file as keldor would write it: " + RepairSummary(facts), "font-weight=\"bold\"");
    double barTop = top + 40;
    // A repair that fails never gets its text into a file, so no move is shown for it.
    if (h.document && !repair.fails && repair.textLength > 0) {
        // Where the document text moves.
        double from = X(scale, static_cast<double>(repair.textFrom));
        double to = X(scale, static_cast<double>(repair.textTo));
        double y = barTop - 8;
        std::string words = repair.textFrom == repair.textTo ? "the document text stays at " + HexOf(repair.textTo) + " hex"
                                                             : "the document text moves from " + HexOf(repair.textFrom) + " to " +
                                                                   HexOf(repair.textTo) + " hex";
        // A shift of less than a pixel gets no arrow, as its head would have no line to sit on;
        // the words still give both offsets.
        if (std::abs(from - to) >= 1) {
            canvas.body += "<path d=\"M" + Px(from) + "," + Px(y) + " L" + Px(to) + "," + Px(y) +
                           "\" fill=\"none\" stroke=\"#000\" stroke-dasharray=\"4,2\" marker-end=\"url(#move)\"/>\n";
        }
        // The words start at the arrow's left end, or, where they would run past the right margin,
        // end at its right end.
        double x = std::min(from, to);
        if (x + TextWidth(words) > kLeft + kWidth) {
            Text(canvas, std::max(from, to), y - 5, words, "text-anchor=\"end\"");
        } else {
            Text(canvas, x, y - 5, words);
        }
    }
    // Blocks and packets are counted together here, while the standing bar has a limit for each.
    bool detailed = repair.blocks.size() + repair.packets.size() <= kDrawnPieces;
    std::vector<Segment> segments = RepairedSegments(repair, h.document, detailed);
    // SawKind adds this to each place it is given, so a kind found only in the copy comes after
    // all of the file's own in the legend. It must be set before the bar is drawn, and half the
    // range leaves room for the offsets on top.
    canvas.later = INT64_MAX / 2;
    if (detailed) {
        DrawSegments(canvas, scale, segments, barTop);
    } else {
        DrawColumns(canvas, scale, segments, barTop);
    }
    if (repair.fails) {
        // The segments were cut at the same offset, so the line stands at the right end of what is
        // drawn.
        double x = X(scale, static_cast<double>(repair.stopsAt));
        Line(canvas, x, barTop - 4, x, barTop + kBarHeight + 4, kDamageColour, " stroke-width=\"2\"");
        Text(canvas, x + 4, barTop + kBarHeight + 30, "keldor stops here", "fill=\"" + std::string(kDamageColour) + "\"");
    }
    DrawBreaks(canvas, scale, barTop, kBarHeight);
    // The axis ends at the copy's own size, which may be past the file's; LayoutPicture counts
    // that size into the scale, so it is not squeezed back to the file's end.
    DrawAxis(canvas, scale, barTop + kBarHeight + 4, repair.size, "output size");
    return barTop + kBarHeight + 46;
}

// The same offset is named in two ways: the start of the text in a document, and the end of the
// prefix in a file of another type.
std::string HeaderLine(const HeaderFacts& h) {
    if (!h.wpc) return "not a WPC file";
    std::string line = h.productName + " " + h.fileTypeName + ", version " + std::to_string(h.majorVersion) + "." +
                       std::to_string(h.minorVersion);
    if (!h.versionName.empty()) line += " (" + h.versionName + ")";
    line += h.document ? "; document text at " : "; prefix ends at ";
    return line + HexOf(FilePosition(h.documentOffset)) + " hex";
}

}  // namespace

// The picture in one sentence, for those who do not see it.
std::string Summary(const std::string& path, const PictureFacts& facts) {
    const HeaderFacts& h = facts.header;
    std::string text = "The layout of " + path + ", " + HumanSize(static_cast<std::int64_t>(h.size)) + ": ";
    if (!h.wpc) return text + "not a WPC file.";
    auto count = [](std::uint64_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    text += count(facts.blockCount, "index block", "index blocks") + " and " + count(facts.packetCount, "packet", "packets");
    if (h.document) text += ", the document text from 0x" + HexOf(FilePosition(h.documentOffset));
    std::uint64_t damage = 0;
    std::uint64_t notes = 0;
    // Adds up how often each finding occurred, not how many are listed: one damage finding with a
    // count of 3 adds 3. The totals can thus be higher than the number of rows in the picture.
    for (const Finding& f : facts.findings) (f.severity == Severity::Damage ? damage : notes) += f.count;
    text += "; " + count(damage, "finding of damage", "findings of damage") + " and " + count(notes, "note", "notes");
    // For a file that keldor does not take the sentence says nothing of a repair.
    if (facts.repair.taken) {
        text += facts.repair.fails ? "; keldor would leave no file"
                : facts.outcome.changes ? "; keldor's copy, drawn below, is " + HumanSize(facts.repair.size)
                                        : "; keldor would leave it as it is";
    }
    return text + ".";
}

// The scale comes first, because both bars share it. The parts are then drawn from the top down,
// each handing on the y where the next begins. SVG paints in the order of its elements, so the
// order of the calls also decides what lies on top. The legend comes last, as it lists only what
// the parts before it recorded, and the outer svg element is put together at the very end, when
// width and height are known.
std::string LayoutPicture(const std::string& path, const PictureFacts& facts) {
    const HeaderFacts& h = facts.header;
    auto size = static_cast<std::int64_t>(h.size);
    // The prefix's extent within the file, and the farthest place anything
    // points at, within it or past its end.
    std::int64_t prefixEnd = std::min<std::int64_t>(kHeaderSize, size);
    std::int64_t far = size;
    // An end past the file's moves only the farthest place. In a file of 1000 bytes, a block
    // ending at 600 and a packet ending at 1200 give a prefixEnd of 600 and a far of 1200.
    auto reach = [&](std::int64_t end) {
        if (end <= size) prefixEnd = std::max(prefixEnd, end);
        far = std::max(far, end);
    };
    if (facts.blocksTo > facts.blocksFrom) reach(facts.blocksTo);
    for (const BlockFacts& b : facts.blocks) {
        reach(FilePosition(b.offset) + std::int64_t{kIndexBlockSize});
        // A link's target needs room on the scale, but is not proof that the prefix reaches there,
        // so it moves far alone.
        if (b.nextBlockOffset != 0) far = std::max(far, FilePosition(b.nextBlockOffset) + std::int64_t{kIndexBlockSize});
    }
    for (const PacketFacts& p : facts.packets) {
        // Passes over the same entries as StandingSegments, so that the scale is not stretched for
        // a packet that is never drawn.
        if (p.type != kPacketEndOfPrefix && p.length != 0 && p.offset >= 0) reach(std::int64_t{p.offset} + p.length);
    }
    if (h.wpc && h.documentOffset >= 0) {
        if (h.document && h.documentOffset > size) far = std::max<std::int64_t>(far, h.documentOffset);
        // Packets may end short of the document offset; the prefix still runs up to it.
        if (h.documentOffset <= size) prefixEnd = std::max<std::int64_t>(prefixEnd, h.documentOffset);
    }
    for (const Finding& f : facts.findings) {
        if (f.at != kNoPlace && f.at >= 0) far = std::max(far, f.at);
    }
    // What the file itself points at past its end, apart from a copy that
    // is longer than the file, which only the second bar's scale needs.
    std::int64_t farOfFile = far;
    if (facts.repair.taken) {
        // The copy's prefix may be longer than the file's; counting it in keeps it within the same
        // zone of the scale, where a short prefix is drawn larger.
        if (facts.repair.textTo <= size) prefixEnd = std::max(prefixEnd, facts.repair.textTo);
        far = std::max(far, facts.repair.size);
    }
    // One scale serves both bars, so that equal offsets stand one above the other.
    Scale scale = MakeScale(size, prefixEnd, far);

    Canvas canvas;
    Text(canvas, kLeft, 18, path + ": " + std::to_string(size) + " bytes", "font-weight=\"bold\" font-size=\"13\"");
    Text(canvas, kLeft, 34, HeaderLine(h));
    Text(canvas, kLeft, 54, "The file as it stands, to scale" + std::string(scale.zones.size() > 1 ? " (the scale is broken where it is cut across)" : ""),
         "font-weight=\"bold\"");
    // Room above the bar for the chain's links, where there are any.
    bool links = facts.blocks.size() > kDrawnBlocks || facts.leftOut > 0 ||
                 std::any_of(facts.blocks.begin(), facts.blocks.end(), [](const BlockFacts& b) { return b.nextBlockOffset != 0; });
    // The taller place has to hold arcs of up to 44 pixels, or the band with its line of text,
    // below the heading at 54.
    const double kBarTop = links ? 108 : 72;
    // DrawLinks decides for itself from the blocks alone, so a file with few blocks and many
    // packets gets single arcs over a bar drawn by columns.
    bool detailed = facts.blocks.size() <= kDrawnBlocks && facts.packets.size() <= kDrawnPieces && facts.leftOut == 0;
    std::vector<Segment> standing = StandingSegments(facts, detailed);
    if (detailed) {
        DrawSegments(canvas, scale, standing, kBarTop);
    } else {
        DrawColumns(canvas, scale, standing, kBarTop);
        Text(canvas, kLeft + kWidth, 54,
             std::to_string(facts.blockCount) + " blocks and " + std::to_string(facts.packetCount) + " packets, drawn by columns",
             "text-anchor=\"end\"");
    }
    // The file's own reach is asked for, not far: a longer copy also adds a zone past the end, but
    // then nothing in the file points there. Where this holds, far is past the end as well, and
    // the last zone is the one meant.
    if (farOfFile > size) {
        const Zone& past = scale.zones.back();
        Rect(canvas, past.left, past.right, kBarTop, kBarHeight, "none", "past the end of the file",
             " stroke=\"#000\" stroke-width=\"0.6\" stroke-dasharray=\"3,2\"");
        Text(canvas, (past.left + past.right) / 2, kBarTop - 4, "past the end", "text-anchor=\"middle\"");
    }
    DrawOverlaps(canvas, scale, facts, kBarTop + kBarHeight + 1);
    DrawLinks(canvas, scale, facts, kBarTop);
    // Comes after the bar, since the white strip has to lie over the segments that run across the
    // cut.
    DrawBreaks(canvas, scale, kBarTop, kBarHeight);
    DrawAxis(canvas, scale, kBarTop + kBarHeight + 10, size, "size");
    // The first row starts below the axis and its labels, which take up the 46 pixels between.
    double y = DrawFindings(canvas, scale, facts.findings, kBarTop, kBarTop + kBarHeight + 46);
    y = DrawRepaired(canvas, scale, facts, y + 10);
    y = DrawLegend(canvas, y + 10);

    // Read only now, as each piece of text drawn may have widened the canvas, the legend's
    // included.
    std::string width = Px(std::ceil(canvas.width));
    std::string height = Px(std::ceil(y + 10));
    // The summary stands in an attribute and the path in an element; Escaped makes both fit,
    // whatever bytes the path has. kDefinitions goes ahead of the body, whose shapes refer to it
    // by id.
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height + "\" viewBox=\"0 0 " + width + " " +
           height + "\" font-family=\"sans-serif\" font-size=\"11\" role=\"img\" aria-label=\"" +
           Escaped(Summary(path, facts)) + "\">\n<title>" + Escaped("The layout of " + path) + "</title>\n" + kDefinitions +
           "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n" + canvas.body + "</svg>\n";
}

}  // namespace wpcheck
