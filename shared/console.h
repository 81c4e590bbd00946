// The console frame every program starts and stops in: the banner, the one
// line that ends a run, lines of text, and opening files as ByteFiles.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/platform.h"
#include "shared/text.h"

constexpr std::string_view kLineEnd = "\r\n";
constexpr char kBell = 7;
// The exit code of a run that ends with a message or a usage text, so that
// a script or a batch file can tell it from success (0).
constexpr int kFailureExitCode = 1;

// Writes the text and ends the line (guarded).
void WriteLine(std::string_view text = {});
void WriteLine(const ShortText& text);
// Writes the pieces as one line, a text of at most 255 characters as every
// line is.
void WriteLine(std::initializer_list<std::string_view> pieces);

void ShowBanner(ShortText title, bool testVersion);
// Prints the message as one line and ends the run with kFailureExitCode. On
// the text screen two bells stand in front of it.
[[noreturn]] void FatalError(ShortText message);

// True when the file is open; prints nothing and never ends the run.
bool OpenInputFile(ShortText name, platform::ByteFile& file);
bool CreateOutputFile(ShortText name, platform::ByteFile& file);
