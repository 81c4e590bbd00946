#include "shared/console.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {
constexpr std::string_view kNoticeLine = "        Rebuilt for today's machines; provided as is, without warranty.";
constexpr std::string_view kFirstAddressLine = "                          The Prefix Tools Workshop";
constexpr std::string_view kSecondAddressLine = "                          Questions go to the project's issue list";
constexpr std::string_view kTestVersionLine = "TEST VERSION: NOT FOR DISTRIBUTION";
}  // namespace

// A line goes to the console in one write, its end with it, so that an
// unbuffered console takes it whole or not at all.
void WriteLine(std::initializer_list<std::string_view> pieces) {
    char line[kShortTextCapacity + kLineEnd.size()];
    std::size_t length = 0;
    for (std::string_view piece : pieces) {
        std::size_t taken = std::min(piece.size(), kShortTextCapacity - length);
        if (taken > 0) std::memcpy(line + length, piece.data(), taken);
        length += taken;
    }
    std::memcpy(line + length, kLineEnd.data(), kLineEnd.size());
    platform::WriteConsole(std::string_view(line, length + kLineEnd.size()));
}

void WriteLine(std::string_view text) {
    // Texts longer than a line (the usage text of two lines) go out whole.
    if (text.size() > kShortTextCapacity) {
        platform::WriteConsole(text);
        platform::WriteConsole(kLineEnd);
        return;
    }
    WriteLine({text});
}

void WriteLine(const ShortText& text) { WriteLine(TextView(text)); }

void ShowBanner(ShortText title, bool testVersion) {
    WriteLine(title);
    WriteLine(kNoticeLine);
    WriteLine(kFirstAddressLine);
    WriteLine(kSecondAddressLine);
    if (testVersion) WriteLine(kTestVersionLine);
    WriteLine();
}

void FatalError(ShortText message) {
    if (platform::CurrentConsole() == platform::ConsoleKind::TextScreen) {
        platform::WriteConsole(std::string(2, kBell));
    }
    WriteLine(message);
    platform::EndRun(kFailureExitCode);
}

bool OpenInputFile(ShortText name, platform::ByteFile& file) {
    return platform::OpenExistingFile(TextView(name), file);
}

bool CreateOutputFile(ShortText name, platform::ByteFile& file) {
    return platform::CreateNewFile(TextView(name), file);
}
