// What the picture is drawn with: a scale from offsets to pixels (broken
// where the text dwarfs the prefix, with a part past the end of the file),
// a canvas of SVG elements that remembers the kinds drawn for the legend,
// bars of segments, the axis and the legend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wpcheck::svg {

constexpr double kLeft = 20;
constexpr double kWidth = 1000;      // of a bar
constexpr double kBarHeight = 44;
constexpr double kBreakGap = 14;     // between the parts of a broken scale
constexpr double kPastEndWidth = 90; // the part past the end of the file
constexpr double kCharWidth = 6.4;   // of 11-pixel text, about
constexpr double kRowHeight = 15;
// The text is drawn on a scale of its own when it is this many times
// longer than the prefix.
constexpr std::int64_t kDwarfs = 3;

// Okabe and Ito's colours, told apart by red-green colour-blind eyes; text
// drawn in the damage and note colours, and every label on a kind's
// colour, is at least 4.5 times as light or dark as what lies behind it.
constexpr const char* kDamageColour = "#b84a00";
constexpr const char* kNoteColour = "#8f5d00";
constexpr const char* kLinkColour = "#5b7fbf";

struct Kind {
    const char* name;
    const char* colour;
    bool dark = false;  // labels on it are white
};

constexpr Kind kHeaderKind{"header", "#4d4d4d", true};
constexpr Kind kBlockKind{"index block", "#1f4e9c", true};
constexpr Kind kTextKind{"document text", "#c8d6c0", false};
constexpr Kind kResourceKind{"printer resources", "#e3d5ea", false};
constexpr Kind kGapKind{"gap (no entry points here)", "#ffffff", false};
constexpr Kind kOverlapKind{"overlap", kDamageColour, true};
constexpr Kind kUndrawnBlocksKind{"index blocks, not each drawn", "#8fa7ce", false};
constexpr Kind kStandardFlagsKind{"standard flags, written new", "#9edae5", false};

// The kind a packet of a type is drawn as.
Kind PacketKind(std::uint16_t type);

// Text for XML 1.0: shown as a terminal would be shown it (so that no
// control byte and nothing but UTF-8 is left), then escaped.
std::string Escaped(std::string_view text);
// A coordinate, to a tenth of a pixel.
std::string Px(double value);
std::string HexOf(std::int64_t value);
// A size in bytes as a person reads it: "362 bytes", "17.8 KiB", "1.4 MiB".
std::string HumanSize(std::int64_t bytes);
double TextWidth(std::string_view text);

// A part of the scale: offsets from..to drawn linearly between left and right.
struct Zone {
    double from = 0;
    double to = 1;
    double left = kLeft;
    double right = kLeft + kWidth;
};

// Linear, or broken where the document text dwarfs the prefix, and with a
// part of its own for what lies past the end of the file.
struct Scale {
    std::vector<Zone> zones;
};

double X(const Scale& scale, double at);
// The scale of a file of size bytes whose prefix ends at prefixEnd, and
// whose entries point as far as far.
Scale MakeScale(std::int64_t size, std::int64_t prefixEnd, std::int64_t far);

struct Canvas {
    std::string body;
    double width = 2 * kLeft + kWidth;  // grows to hold long lines
    // The kinds drawn, with the first offset each is drawn at.
    std::vector<std::pair<std::int64_t, Kind>> kinds;
    std::vector<std::pair<std::string, std::string>> marks;  // legend entries that are no kind: swatch, name
    std::int64_t later = 0;  // added to the offsets of a bar after the first, whose kinds come after its kinds
};

// A kind drawn at an offset, and a legend entry that is no kind.
void SawKind(Canvas& canvas, const Kind& kind, std::int64_t at);
void SawMark(Canvas& canvas, const std::string& swatch, const std::string& name);
void Text(Canvas& canvas, double x, double y, std::string_view text, std::string_view attributes = {});
void Rect(Canvas& canvas, double x1, double x2, double y, double height, std::string_view fill, std::string_view title,
          std::string_view extra = {});
void Line(Canvas& canvas, double x1, double y1, double x2, double y2, std::string_view colour, std::string_view extra = {});

// One piece of a bar.
struct Segment {
    std::int64_t from = 0;
    std::int64_t to = 0;
    Kind kind;
    std::string title;  // its tooltip
    std::string label;  // written on it, in two lines, where it fits
    std::string size;
    bool dropped = false;  // the repair leaves it out
};

// A bar of segments, each drawn; or, for too many to draw each, a column
// of pixels at a time in the colour of what covers most of it.
void DrawSegments(Canvas& canvas, const Scale& scale, const std::vector<Segment>& segments, double top);
void DrawColumns(Canvas& canvas, const Scale& scale, const std::vector<Segment>& segments, double top);
// The marks where the scale is cut across.
void DrawBreaks(Canvas& canvas, const Scale& scale, double top, double height);
// The offset axis under a bar, to its end, which is named.
void DrawAxis(Canvas& canvas, const Scale& scale, double y, std::int64_t end, const std::string& endName);
// The kinds drawn, in the order they first appear, and the marks; gives
// where it ends.
double DrawLegend(Canvas& canvas, double top);

// The patterns and markers the picture's elements refer to.
constexpr const char* kDefinitions =
    "<defs>\n"
    "<pattern id=\"dropped\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
    "<rect width=\"2\" height=\"6\" fill=\"#000\" fill-opacity=\"0.5\"/></pattern>\n"
    "<marker id=\"link\" viewBox=\"0 0 8 8\" refX=\"7\" refY=\"4\" markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\">"
    "<path d=\"M0,0 L8,4 L0,8 z\" fill=\"#5b7fbf\"/></marker>\n"
    "<marker id=\"fault\" viewBox=\"0 0 8 8\" refX=\"7\" refY=\"4\" markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\">"
    "<path d=\"M0,0 L8,4 L0,8 z\" fill=\"#b84a00\"/></marker>\n"
    "<marker id=\"move\" viewBox=\"0 0 8 8\" refX=\"7\" refY=\"4\" markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\">"
    "<path d=\"M0,0 L8,4 L0,8 z\" fill=\"#000\"/></marker>\n"
    "</defs>\n";

}  // namespace wpcheck::svg
