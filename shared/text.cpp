/*
 * Handles short texts of fixed capacity, whose length is held beside the characters, and prepares
 * numbers and file names for printing. Building and joining go through AppendText, which cuts off
 * whatever exceeds the capacity without reporting it. The UTF-8 decoder serves both the validity
 * check and the terminal quoting, so the two agree on what counts as a valid sequence.
 */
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

// The view points into text itself, so it must not outlive the text or be kept across a change to
// it.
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
    // Source and destination overlap; copying forward is right because the destination starts
    // before the source.
    std::copy(text.chars.begin() + leading, text.chars.begin() + text.length, text.chars.begin());
    text.length = static_cast<std::uint8_t>(text.length - leading);
}

std::string HexText(std::uint32_t value, std::size_t minDigits) {
    constexpr std::size_t kRoom = 8;
    char digits[kRoom];
    std::size_t count = 0;
    // Digits are filled in from the back of the buffer. The loop runs at least once, so 0 still
    // gives one digit, and a 32-bit value needs at most the eight there is room for. A larger
    // minDigits is capped at eight.
    do {
        digits[kRoom - ++count] = HexDigits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    while (count < minDigits && count < kRoom) digits[kRoom - ++count] = '0';
    return std::string(digits + kRoom - count, count);
}

// Returns the length of the sequence at the front, or 0 when it is malformed or cut short. bytes
// must not be empty, and point means nothing after a 0.
std::size_t Utf8Sequence(std::string_view bytes, std::uint32_t& point) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    unsigned char first = byte(0);
    if (first < 0x80) {
        point = first;
        return 1;
    }
    std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
    if (length == 0 || first > 0xF4 || bytes.size() < length) return 0;
    // The mask drops the length marker of the first byte: three bytes leave 0x0F, so E2 82 AC
    // starts as 2 and grows by six bits a byte to 0x20AC.
    point = first & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        point = (point << 6) | (byte(i) & 0x3F);
    }
    constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // Refuses values written in more bytes than they need, such as C0 80 for 0, as well as
    // surrogates and anything above 0x10FFFF.
    if (point < kSmallest[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
    return length;
}

bool IsValidUtf8(std::string_view bytes) {
    std::uint32_t point = 0;
    while (!bytes.empty()) {
        std::size_t length = Utf8Sequence(bytes, point);
        if (length == 0) return false;
        bytes.remove_prefix(length);
    }
    return true;
}

std::string QuotedForTerminal(std::string_view name) {
    std::string quoted;
    bool needed = false;
    std::uint32_t point = 0;
    for (std::string_view rest = name; !rest.empty();) {
        std::size_t length = Utf8Sequence(rest, point);
        bool control = length == 0 || point < 0x20 || point == 0x7F || (point >= 0x80 && point < 0xA0);
        if (!control) {
            // Inside $'...' a quote or backslash needs a backslash in front. If no control turns
            // up, this escaped copy is dropped and the name is returned unchanged.
            if (rest.front() == '\'' || rest.front() == '\\') quoted += '\\';
            quoted.append(rest.substr(0, length));
            rest.remove_prefix(length);
            continue;
        }
        needed = true;
        // A malformed sequence gives up just one byte, so that decoding resumes at the very next
        // one.
        std::size_t count = length == 0 ? 1 : length;
        for (char c : rest.substr(0, count)) {
            auto code = static_cast<unsigned char>(c);
            constexpr std::string_view kShort = "\\a\\b\\t\\n\\v\\f\\r";
            if (code >= 7 && code <= 13) {
                // Codes 7 to 13 pick a two-character piece by position: 9 starts at 4 and gives
                // \t.
                quoted.append(kShort.substr(2 * (code - 7), 2));
            } else if (code == 0x1B) {
                quoted += "\\E";
            } else {
                // Always three octal digits, so that a digit following in the name isn't read as
                // part of the escape: 127 becomes \177.
                const char digits[] = {'\\', static_cast<char>('0' + (code >> 6)), static_cast<char>('0' + ((code >> 3) & 7)),
                                       static_cast<char>('0' + (code & 7))};
                quoted.append(digits, sizeof digits);
            }
        }
        rest.remove_prefix(count);
    }
    if (!needed) return std::string(name);
    return "$'" + quoted + "'";
}

bool BytesEqual(const void* first, const void* second, std::uint16_t count) {
    auto a = static_cast<const std::uint8_t*>(first);
    auto b = static_cast<const std::uint8_t*>(second);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}
