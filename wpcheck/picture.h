// The picture of one file's layout, for a person to read at a glance.
#pragma once

#include <string>

#include "wpcheck/picture_facts.h"

namespace wpcheck {

// An SVG picture: the file to scale with an offset axis, its segments
// labelled where they are wide enough, the chain's links, the findings at
// their places, and under it the file as KELDOR would write it. Well-formed
// XML whatever the path holds, and of a bounded size whatever the file holds.
std::string LayoutPicture(const std::string& path, const PictureFacts& facts);

}  // namespace wpcheck
