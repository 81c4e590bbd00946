// ShortText, the length-prefixed text of at most 255 characters that names,
// messages and report lines are made of, and the small text and byte routines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr std::size_t kShortTextCapacity = 255;
// Digit values 10 to 15 are written as capital letters.
constexpr std::string_view HexDigits = "0123456789ABCDEF";

// Characters past the length are never read, and are left as they are: the
// reports make texts by the million. They are held as unsigned bytes, which
// may be copied with the rest while unset.
struct ShortText {
    std::uint8_t length = 0;
    std::array<unsigned char, kShortTextCapacity> chars;
};

// A text from characters; anything past 255 is cut.
ShortText MakeText(std::string_view characters);
// Appends, cutting the result at 255 characters.
void AppendText(ShortText& text, std::string_view characters);
// The pieces one after the other, cut at 255 characters.
ShortText JoinedText(std::string_view first, std::string_view second, std::string_view third = {});
std::string_view TextView(const ShortText& text);
bool operator==(const ShortText& a, const ShortText& b);

// Letters a to z become A to Z; every other byte stays.
void UpperCaseText(ShortText& text);
// Deletes the run of leading copies of one character.
void StripLeadingChar(ShortText& text, char character);
// The hexadecimal digits of a value, most significant first, with leading
// zeros to at least minDigits (at most 8) of them.
std::string HexText(std::uint32_t value, std::size_t minDigits = 1);
// The length of the well-formed UTF-8 sequence that begins bytes (no
// overlong form, no surrogate), and its code point; 0 when none does.
std::size_t Utf8Sequence(std::string_view bytes, std::uint32_t& point);
bool IsValidUtf8(std::string_view bytes);
// A name as a terminal may be shown it: as it is when every byte is a
// printable character of well-formed UTF-8; otherwise in the shell's $'...'
// form, as ls shows such names, with control bytes, C1 controls and bytes
// that are not UTF-8 written as \ooo octal, \n, \t and the like, and ' and
// \ escaped. Nothing in the quoted form is a byte a terminal obeys.
std::string QuotedForTerminal(std::string_view name);
// Compares the first count bytes of two areas.
bool BytesEqual(const void* first, const void* second, std::uint16_t count);
