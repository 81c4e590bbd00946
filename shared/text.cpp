#include "shared/text.h"

#include <algorithm>
#include <cstring>

ShortText MakeText(std::string_view characters) {
    ShortText text;
    AppendText(text, characters);
    return text;
}

void AppendText(ShortText& text, std::string_view characters) {
    std::size_t room = kShortTextCapacity - text.length;
    std::size_t taken = std::min(room, characters.size());
    // An empty view may hold no pointer at all.
    if (taken > 0) std::memcpy(text.chars.data() + text.length, characters.data(), taken);
    text.length = static_cast<std::uint8_t>(text.length + taken);
}

ShortText JoinedText(std::string_view first, std::string_view second, std::string_view third) {
    ShortText text = MakeText(first);
    AppendText(text, second);
    AppendText(text, third);
    return text;
}

std::string_view TextView(const ShortText& text) {
    return {reinterpret_cast<const char*>(text.chars.data()), text.length};
}

bool operator==(const ShortText& a, const ShortText& b) { return TextView(a) == TextView(b); }

void UpperCaseText(ShortText& text) {
    for (std::size_t i = 0; i < text.length; ++i) {
        unsigned char& c = text.chars[i];
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
    }
}

void StripLeadingChar(ShortText& text, char character) {
    std::size_t leading = 0;
    while (leading < text.length && text.chars[leading] == static_cast<unsigned char>(character)) ++leading;
    if (leading == 0) return;
    std::copy(text.chars.begin() + leading, text.chars.begin() + text.length, text.chars.begin());
    text.length = static_cast<std::uint8_t>(text.length - leading);
}

std::string HexText(std::uint32_t value, std::size_t minDigits) {
    constexpr std::size_t kRoom = 8;
    char digits[kRoom];
    std::size_t count = 0;
    do {
        digits[kRoom - ++count] = HexDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits && count < kRoom) digits[kRoom - ++count] = '0';
    return std::string(digits + kRoom - count, count);
}

bool BytesEqual(const void* first, const void* second, std::uint16_t count) {
    auto a = static_cast<const std::uint8_t*>(first);
    auto b = static_cast<const std::uint8_t*>(second);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}
