// wpcheck's standard output and error, its clock, and its last words where
// a throw ends the process.
#pragma once

#include <cstdint>
#include <string_view>
#include <typeinfo>

namespace platform::tree {

enum class Stream { Output, Error };
// The streams take bytes as they are: on Windows no line end becomes CR LF,
// whoever writes them (the command line's library too).
void PrepareStreams();
bool IsTerminal(Stream stream);
// Writes all of text; false when the stream will take no more.
bool Write(Stream stream, std::string_view text);
// Milliseconds from a fixed moment, never set back.
std::uint64_t MonotonicMilliseconds();
// The time now, as the host's clock has it: seconds from 1970 in UTC.
std::int64_t SecondsSince1970();

// Where nothing unwinds (WASI), a throw ends the process. A program may
// give the exit code of what it would have caught, once it has said what
// it would have said, or -1 for what it does not know. Hosts that unwind
// never call it.
using LastWords = int (*)(void* thrown, const std::type_info& type);
void SetLastWords(LastWords words);

}  // namespace platform::tree
