// The forms a report takes: text for a person, one JSON object a line, CSV
// rows; and the picture of one file's layout.
#pragma once

#include <string>

#include "wpcheck/analysis.h"

namespace wpcheck {

enum class Format { Text, JsonLines, Csv };

// One file as it was met: its report, or why it could not be read.
struct CheckedFile {
    std::string path;
    bool readable = false;
    std::string error;
    FileReport report;
};

std::string FormatFile(const CheckedFile& file, Format format);
// What comes before the first file (the CSV header row), empty for the others.
std::string FormatHead(Format format);

// An SVG picture of a file's layout, to scale.
std::string LayoutPicture(const CheckedFile& file);

}  // namespace wpcheck
