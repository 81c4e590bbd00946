/*
 * Turns offsets in a file into pixels, and adds SVG shapes to one growing string from which the
 * caller builds its picture. MakeScale lays out the zones once, and X maps every offset through
 * them, so all that is drawn on one scale lines up. Shapes are painted in the order they are
 * added, a later one over an earlier one. The bars note the kinds and marks they use on the
 * canvas, and DrawLegend reads those notes, so it has to run after them. Titles and text are
 * escaped here; colours and extra attributes go in as given and must be well-formed already.
 */
#include "wpcheck/picture_canvas.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>

#include "shared/prefix.h"
#include "shared/text.h"

namespace wpcheck::svg {

// The first test that fits decides, and whatever fits none is "other packet". The name is what
// tells kinds apart: SawKind and DrawColumns compare by it, so two kinds with the same name would
// share one legend entry and one colour. The last value asks for white labels in place of black on
// a dark colour.
Kind PacketKind(std::uint16_t type) {
    if (type == kPacketDeleted) return {"deleted packet", "#bbbbbb", false};
    if (type == kPacketGraphicImageData) return {"graphic image data", "#f0e442", false};
    if (type == kPacketFormatterHashTable) return {"formatter hash table", "#cc79a7", false};
    if (type >= kPacketFirstStyle && type <= kPacketLastStyle) return {"style", "#009e73", false};
    if (type == kPacketFontNamePool || type == kPacketFontsUsed || (type >= kPacketFirstFontTable && type <= kPacketLastFontTable)) {
        return {"fonts", "#8c564b", true};
    }
    if (type == kPacketDocumentSummary || type == kPacketDocumentDefaults || type == kPacketDocumentFlags) {
        return {"summary, defaults, flags", "#56b4e9", false};
    }
    return {"other packet", "#e69f00", false};
}

// Text for XML 1.0: shown as a terminal would be shown it (so that no
// control byte and nothing but UTF-8 is left), then escaped.
std::string Escaped(std::string_view text) {
    std::string out;
    // Quoting has to come first: what it puts in goes through the escaping too. The single quote
    // is left as it is, so an attribute holding this text must stand in double quotes.
    for (char c : QuotedForTerminal(text)) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// A coordinate, to a tenth of a pixel.
std::string Px(double value) {
    std::array<char, 32> buffer;
    // 12.34 becomes "12.3", and 7.96 becomes "8.0" and then "8". A value such as -0.04 rounds to a
    // negative zero, whose "-0" is turned into "0" at the end.
    double rounded = std::round(value * 10) / 10;
    // Unlike printf, to_chars heeds no locale, so the decimal sign is always the point that SVG
    // needs.
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), rounded, std::chars_format::fixed, 1);
    std::string text(buffer.data(), end);
    if (text.ends_with(".0")) text.resize(text.size() - 2);
    return text == "-0" ? "0" : text;
}

// Below 1024 the exact number of bytes, above it one decimal in the largest fitting unit: 1536
// bytes are 1.5 * 1024, so tenths is 15 and the result "1.5 KiB".
std::string HumanSize(std::int64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const char* units[] = {"KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    // Stops at the last unit, so sizes beyond it are given as a larger number of TiB.
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    // One decimal, as the eye takes it in.
    std::int64_t tenths = static_cast<std::int64_t>(std::llround(value * 10));
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + units[unit];
}

// Capital digits with no prefix, so 255 gives "FF"; callers add "0x" or " hex" themselves. A
// negative value keeps its minus sign, and 24 characters hold that and the 16 digits of 64 bits.
std::string HexOf(std::int64_t value) {
    std::array<char, 24> buffer;
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, 16);
    std::string text(buffer.data(), end);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// An estimate, as the viewer's font is not known here. It counts bytes, so a character of two
// bytes in UTF-8 counts twice.
double TextWidth(std::string_view text) { return kCharWidth * static_cast<double>(text.size()); }

// ---- The scale ----



double X(const Scale& scale, double at) {
    const Zone* zone = &scale.zones.front();
    // The last zone that starts at or before the offset is taken. An offset on a border thus
    // belongs to the later zone, and a segment ending there is drawn across the gap, until
    // DrawBreaks covers it.
    for (const Zone& z : scale.zones) {
        if (at >= z.from) zone = &z;
    }
    // Offsets outside the scale are held at its ends, and nothing is drawn beyond the margins on
    // their account.
    double clamped = std::clamp(at, zone->from, zone->to);
    // A zone may have no length: for an empty file with far at 1, MakeScale makes one from 1 to 1.
    // This keeps the division below from dividing by zero.
    if (zone->to <= zone->from) return zone->left;
    return zone->left + (zone->right - zone->left) * (clamped - zone->from) / (zone->to - zone->from);
}

Scale MakeScale(std::int64_t size, std::int64_t prefixEnd, std::int64_t far) {
    Scale scale;
    double right = kLeft + kWidth;
    double mainRight = far > size ? right - kPastEndWidth - kBreakGap : right;
    // At least 1, so that an empty file still gets a first zone with some length.
    double end = static_cast<double>(std::max<std::int64_t>(size, 1));
    // Where the rest of the file is more than kDwarfs times the prefix, the prefix would shrink to
    // a sliver. It is then given 70 hundredths of the width, and the rest is squeezed into what
    // remains.
    if (prefixEnd > 0 && size - prefixEnd > kDwarfs * prefixEnd) {
        double split = kLeft + 0.7 * (mainRight - kLeft);
        scale.zones.push_back({0, static_cast<double>(prefixEnd), kLeft, split});
        // Neighbouring zones share an offset but not a pixel: the next one starts kBreakGap
        // further right, which leaves room for the cut.
        scale.zones.push_back({static_cast<double>(prefixEnd), end, split + kBreakGap, mainRight});
    } else {
        scale.zones.push_back({0, end, kLeft, mainRight});
    }
    if (far > size) scale.zones.push_back({end, static_cast<double>(far), mainRight + kBreakGap, right});
    return scale;
}

// ---- The canvas ----


void SawKind(Canvas& canvas, const Kind& kind, std::int64_t at) {
    // Held at the largest value where the sum would overflow.
    at = at > INT64_MAX - canvas.later ? INT64_MAX : at + canvas.later;
    for (auto& [first, seen] : canvas.kinds) {
        if (std::string_view(seen.name) == kind.name) {
            // The lowest place at which a kind was seen decides its position in the legend,
            // whatever the order of drawing.
            first = std::min(first, at);
            return;
        }
    }
    canvas.kinds.emplace_back(at, kind);
}

void SawMark(Canvas& canvas, const std::string& swatch, const std::string& name) {
    for (const auto& mark : canvas.marks) {
        // A mark is known by its name; the swatch it was first given stays, and the legend lists
        // marks in the order they were first seen.
        if (mark.second == name) return;
    }
    canvas.marks.emplace_back(swatch, name);
}

void Text(Canvas& canvas, double x, double y, std::string_view text, std::string_view attributes) {
    canvas.body += "<text x=\"" + Px(x) + "\" y=\"" + Px(y) + "\"";
    if (!attributes.empty()) canvas.body.append(" ").append(attributes);
    canvas.body.append(">").append(Escaped(text)).append("</text>\n");
    // Only text that starts at x is measured. For anchored text x may be the middle or the end, so
    // its caller has to see to it that it fits.
    bool anchored = attributes.find("text-anchor") != std::string_view::npos;
    if (!anchored) canvas.width = std::max(canvas.width, x + TextWidth(text) + kLeft);
}

void Rect(Canvas& canvas, double x1, double x2, double y, double height, std::string_view fill, std::string_view title,
          std::string_view extra) {
    // At least 0.6 pixels wide, so that a packet of a few bytes in a large file can still be seen.
    // The extra attributes follow straight after a closing quote, so they must begin with a space,
    // in Line as well.
    canvas.body += "<rect x=\"" + Px(x1) + "\" y=\"" + Px(y) + "\" width=\"" + Px(std::max(0.6, x2 - x1)) + "\" height=\"" +
                   Px(height) + "\" fill=\"" + std::string(fill) + "\"" + std::string(extra);
    // A title within a shape is shown by viewers as its tooltip.
    if (title.empty()) {
        canvas.body += "/>\n";
    } else {
        canvas.body += "><title>" + Escaped(title) + "</title></rect>\n";
    }
}

void Line(Canvas& canvas, double x1, double y1, double x2, double y2, std::string_view colour, std::string_view extra) {
    canvas.body += "<line x1=\"" + Px(x1) + "\" y1=\"" + Px(y1) + "\" x2=\"" + Px(x2) + "\" y2=\"" + Px(y2) + "\" stroke=\"" +
                   std::string(colour) + "\"" + std::string(extra) + "/>\n";
}

// ---- Bars ----


namespace {

void DrawLabel(Canvas& canvas, const Segment& s, double x1, double x2, double top) {
    // Two pixels are kept free on either side. Label and size are drawn one above the other if
    // both fit, else the label alone, else nothing.
    double room = x2 - x1 - 4;
    const char* colour = s.kind.dark ? "#ffffff" : "#000000";
    std::string attributes = "text-anchor=\"middle\" fill=\"" + std::string(colour) + "\"";
    double middle = (x1 + x2) / 2;
    if (!s.size.empty() && std::max(TextWidth(s.label), TextWidth(s.size)) <= room) {
        Text(canvas, middle, top + kBarHeight / 2 - 2, s.label, attributes);
        Text(canvas, middle, top + kBarHeight / 2 + 11, s.size, attributes);
    } else if (TextWidth(s.label) <= room) {
        Text(canvas, middle, top + kBarHeight / 2 + 4, s.label, attributes);
    }
}

}  // namespace

// Every segment a shape of its own, with its tooltip, then the labels over
// them all: a segment's label only where no segment drawn after it (on top
// of it, where packets overlap) covers the label's place.
void DrawSegments(Canvas& canvas, const Scale& scale, const std::vector<Segment>& segments, double top) {
    for (const Segment& s : segments) {
        if (s.to <= s.from) continue;
        double x1 = X(scale, static_cast<double>(s.from));
        double x2 = X(scale, static_cast<double>(s.to));
        Rect(canvas, x1, x2, top, kBarHeight, s.kind.colour, s.title, " stroke=\"#000\" stroke-width=\"0.3\"");
        if (s.dropped) {
            // The hatching is a second shape over the first, so the kind's colour shows through,
            // and it has no title of its own.
            Rect(canvas, x1, x2, top, kBarHeight, "url(#dropped)", {});
            SawMark(canvas, "url(#dropped)", "dropped by the repair");
        }
        SawKind(canvas, s.kind, s.from);
    }
    std::vector<std::pair<double, double>> covered;  // by the segments on top of this one
    // Goes from the topmost segment down, so that covered holds what lies over the one at hand.
    for (auto s = segments.rbegin(); s != segments.rend(); ++s) {
        if (s->to <= s->from) continue;
        double x1 = X(scale, static_cast<double>(s->from));
        double x2 = X(scale, static_cast<double>(s->to));
        // Noted before the label is looked at: a segment without a label still hides those beneath
        // it.
        covered.emplace_back(x1, x2);
        if (s->label.empty()) continue;
        // A segment across a break of the scale is labelled within one part
        // of it, the wider, never across the cut, where the label would be lost.
        double split1 = x2;
        double split2 = x1;
        // Without a break inside the segment the two splits stay at its ends and the whole of it
        // is used. With two breaks only the parts before the first and after the last are
        // considered.
        for (std::size_t i = 1; i < scale.zones.size(); ++i) {
            const Zone& zone = scale.zones[i];
            if (zone.from > static_cast<double>(s->from) && zone.from < static_cast<double>(s->to)) {
                split1 = std::min(split1, scale.zones[i - 1].right);
                split2 = std::max(split2, zone.left);
            }
        }
        // A segment from 100 to 700 with a cut from 400 to 420 has 300 pixels on the left and 280
        // on the right, so its label is centred at 250. On a tie the left part is taken.
        double from = split1 - x1 >= x2 - split2 ? x1 : split2;
        double to = split1 - x1 >= x2 - split2 ? split1 : x2;
        double half = std::max(TextWidth(s->label), TextWidth(s->size)) / 2;
        double middle = (from + to) / 2;
        // The last entry is the segment itself, which must not count as hiding its own label.
        bool hidden = std::any_of(covered.begin(), covered.end() - 1,
                                  [&](const auto& r) { return middle - half < r.second && r.first < middle + half; });
        if (!hidden) DrawLabel(canvas, *s, from, to, top);
    }
}

// A column of pixels at a time, each the kind drawn last over it: a bounded
// number of shapes for any number of segments.
void DrawColumns(Canvas& canvas, const Scale& scale, const std::vector<Segment>& segments, double top) {
    constexpr std::size_t kColumns = static_cast<std::size_t>(kWidth);
    // -1 marks a column that no segment has touched, and it is left unpainted.
    std::vector<int> paint(kColumns, -1);
    std::vector<char> dropped(kColumns, 0);  // the segment drawn last over a column is one a repair drops
    std::vector<Kind> kinds;
    for (const Segment& s : segments) {
        if (s.to <= s.from) continue;
        // Kinds are few, so a plain search will do. Its index is the number written into paint.
        auto known = std::find_if(kinds.begin(), kinds.end(), [&](const Kind& k) { return std::string_view(k.name) == s.kind.name; });
        int id = static_cast<int>(known - kinds.begin());
        if (known == kinds.end()) kinds.push_back(s.kind);
        SawKind(canvas, s.kind, s.from);
        double x1 = X(scale, static_cast<double>(s.from)) - kLeft;
        double x2 = X(scale, static_cast<double>(s.to)) - kLeft;
        // Rounded outwards to whole columns, and never to none: a segment from 10.2 to 10.4 paints
        // column 10. As first is at most the last column, first + 1 stays within the upper limit
        // below.
        auto first = static_cast<std::size_t>(std::clamp(std::floor(x1), 0.0, static_cast<double>(kColumns - 1)));
        auto last = static_cast<std::size_t>(std::clamp(std::ceil(x2), static_cast<double>(first + 1), static_cast<double>(kColumns)));
        std::fill(paint.begin() + static_cast<std::ptrdiff_t>(first), paint.begin() + static_cast<std::ptrdiff_t>(last), id);
        // Written for kept segments too, so that one drawn over a dropped segment clears the mark
        // again.
        std::fill(dropped.begin() + static_cast<std::ptrdiff_t>(first), dropped.begin() + static_cast<std::ptrdiff_t>(last),
                  s.dropped ? 1 : 0);
    }
    // Neighbouring columns of one kind make a single shape, so there are never more shapes than
    // columns.
    for (std::size_t at = 0; at < kColumns;) {
        std::size_t end = at + 1;
        while (end < kColumns && paint[end] == paint[at]) ++end;
        if (paint[at] >= 0) {
            const Kind& kind = kinds[static_cast<std::size_t>(paint[at])];
            Rect(canvas, kLeft + static_cast<double>(at), kLeft + static_cast<double>(end), top, kBarHeight, kind.colour, kind.name);
        }
        at = end;
    }
    // What a repair drops, hatched over the columns it shows in.
    for (std::size_t at = 0; at < kColumns;) {
        // These runs are found apart from those of colour, as a dropped stretch may span several
        // kinds or only part of one.
        std::size_t end = at + 1;
        while (end < kColumns && dropped[end] == dropped[at]) ++end;
        if (dropped[at] != 0) {
            Rect(canvas, kLeft + static_cast<double>(at), kLeft + static_cast<double>(end), top, kBarHeight, "url(#dropped)", {});
            SawMark(canvas, "url(#dropped)", "dropped by the repair");
        }
        at = end;
    }
    canvas.body += "<rect x=\"" + Px(kLeft) + "\" y=\"" + Px(top) + "\" width=\"" + Px(kWidth) + "\" height=\"" + Px(kBarHeight) +
                   "\" fill=\"none\" stroke=\"#000\" stroke-width=\"0.3\"/>\n";
}

// Where the scale is broken: the bar is cut across.
void DrawBreaks(Canvas& canvas, const Scale& scale, double top, double height) {
    for (std::size_t i = 1; i < scale.zones.size(); ++i) {
        double from = scale.zones[i - 1].right;
        double to = scale.zones[i].left;
        // The strip reaches 3 pixels beyond the bar on both sides, to hide the outlines of
        // segments that run across the gap.
        Rect(canvas, from, to, top - 3, height + 6, "#ffffff", {});
        for (double x : {from + 3, to - 3}) Line(canvas, x - 3, top + height + 3, x + 3, top - 3, "#000000");
    }
}

void DrawAxis(Canvas& canvas, const Scale& scale, double y, std::int64_t end, const std::string& endName) {
    double endX = X(scale, static_cast<double>(end));
    std::string label = endName + " 0x" + HexOf(end) + " (" + HumanSize(end) + ")";
    // The end's label goes to the right of its mark where it fits, else to the left; the range
    // computed from this is barred to other labels.
    bool labelRight = endX + 3 + TextWidth(label) <= kLeft + kWidth + kLeft;
    // Ticks and their labels keep clear of the end's label.
    double clearFrom = labelRight ? endX - 6 : endX - 9 - TextWidth(label);
    double clearTo = labelRight ? endX + 9 + TextWidth(label) : endX + 6;
    for (std::size_t i = 0; i < scale.zones.size(); ++i) {
        const Zone& zone = scale.zones[i];
        Line(canvas, zone.left, y, zone.right, y, "#000000");
        double span = zone.to - zone.from;
        // About one tick to every 70 pixels, and at least one.
        double ticks = std::max(1.0, std::floor((zone.right - zone.left) / 70));
        // Doubled until it is wide enough, so that steps are powers of two and read well in hex. A
        // span of 100000 bytes over 700 pixels allows 10 ticks, so the step must reach 10000 and
        // becomes 16384, which is 4000 hex.
        double step = 1;
        while (step < span / ticks) step *= 2;
        double first = std::ceil(zone.from / step) * step;
        // A zone after a break is labelled with its own start, as its offsets do not follow on in
        // pixels from the zone before.
        if (i > 0) {
            Line(canvas, zone.left, y, zone.left, y + 5, "#000000");
            std::string start = "0x" + HexOf(static_cast<std::int64_t>(zone.from));
            if (zone.left + TextWidth(start) < clearFrom || zone.left > clearTo) Text(canvas, zone.left, y + 17, start, "text-anchor=\"start\"");
            first = std::max(first, zone.from + step);
        }
        for (double at = first; at < zone.to; at += step) {
            double x = X(scale, at);
            std::string tick = "0x" + HexOf(static_cast<std::int64_t>(at));
            double half = TextWidth(tick) / 2;
            // Left out are ticks whose label would run into the end's, those within 40 pixels of a
            // later zone's start label, and those less than 20 pixels from the zone's right end.
            if ((x + half > clearFrom && x - half < clearTo) || (i > 0 && x - zone.left < 40) || zone.right - x < 20) continue;
            Line(canvas, x, y, x, y + 5, "#000000");
            Text(canvas, x, y + 17, tick, "text-anchor=\"middle\"");
        }
    }
    Line(canvas, endX, y - 4, endX, y + 8, "#000000", " stroke-width=\"1.5\"");
    if (labelRight) {
        Text(canvas, endX + 3, y + 17, label, "font-weight=\"bold\"");
    } else {
        Text(canvas, endX - 3, y + 17, label, "text-anchor=\"end\" font-weight=\"bold\"");
    }
    if (scale.zones.size() > 1) {
        for (std::size_t i = 1; i < scale.zones.size(); ++i) {
            double gap = (scale.zones[i - 1].right + scale.zones[i].left) / 2;
            for (double x : {gap - 3, gap + 3}) Line(canvas, x - 3, y + 4, x + 3, y - 4, "#000000");
        }
    }
}

double DrawLegend(Canvas& canvas, double top) {
    // A copy is sorted, and the canvas keeps its own order.
    std::vector<std::pair<std::int64_t, Kind>> kinds = canvas.kinds;
    std::stable_sort(kinds.begin(), kinds.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double x = kLeft;
    double y = top;
    // Gives the x for an entry and moves on past it, to a new row where it would not fit. It may
    // change y, so it has to be called before anything of the entry is drawn.
    auto place = [&](std::string_view name) {
        double width = 20 + TextWidth(name) + 18;
        // An entry already at the margin stays there even if it is too wide, as a new row would
        // give it no more room.
        if (x > kLeft && x + width > kLeft + kWidth) {
            x = kLeft;
            y += 20;
        }
        double at = x;
        x += width;
        return at;
    };
    for (const auto& [first, kind] : kinds) {
        double at = place(kind.name);
        Rect(canvas, at, at + 14, y - 11, 14, kind.colour, {}, " stroke=\"#000\" stroke-width=\"0.5\"");
        Text(canvas, at + 20, y, kind.name);
    }
    for (const auto& [swatch, name] : canvas.marks) {
        double at = place(name);
        if (swatch.starts_with("line:")) {
            Line(canvas, at, y - 4, at + 14, y - 4, swatch.substr(5), " stroke-width=\"2\"");
        } else if (swatch == "url(#dropped)") {
            // The hatching is laid on a white box here, since it has no segment beneath it to
            // show.
            Rect(canvas, at, at + 14, y - 11, 14, "#ffffff", {}, " stroke=\"#000\" stroke-width=\"0.5\"");
            Rect(canvas, at, at + 14, y - 11, 14, swatch, {});
        } else {
            Rect(canvas, at, at + 14, y - 11, 14, swatch, {});
        }
        Text(canvas, at + 20, y, name);
    }
    return y + 14;
}

}  // namespace wpcheck::svg
