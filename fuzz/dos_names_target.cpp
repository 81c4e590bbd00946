// The DOS name rules: a name and a pattern, split at the first zero byte.
#include <cstdlib>
#include <string_view>

#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t cut = text.find('\0');
    std::string_view name = text.substr(0, cut);
    std::string_view pattern = cut == std::string_view::npos ? std::string_view{} : text.substr(cut + 1);
    bool valid = platform::IsValidDosName(name);
    bool matches = platform::MatchesDosPattern(name, pattern);
    // A valid name matches itself, "*.*", and itself in the other case.
    if (valid && !platform::MatchesDosPattern(name, name)) std::abort();
    if (valid && !platform::MatchesDosPattern(name, "*.*")) std::abort();
    if (matches != platform::MatchesDosPattern(platform::UpperCaseDos(name), pattern)) std::abort();
    return 0;
}
