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
// Compares the first count bytes of two areas.
bool BytesEqual(const void* first, const void* second, std::uint16_t count);
