#include "shared/console.h"

#include <string>

namespace {
constexpr std::string_view kNoticeLine = "        Rebuilt for today's machines; provided as is, without warranty.";
constexpr std::string_view kFirstAddressLine = "                          The Prefix Tools Workshop";
constexpr std::string_view kSecondAddressLine = "                          Questions go to the project's issue list";
constexpr std::string_view kTestVersionLine = "TEST VERSION: NOT FOR DISTRIBUTION";
}  // namespace

void WriteLine(std::string_view text) {
    platform::WriteConsole(text);
    platform::WriteConsole(kLineEnd);
}

void WriteLine(const ShortText& text) { WriteLine(TextView(text)); }

void WriteLine(std::initializer_list<std::string_view> pieces) {
    std::size_t room = kShortTextCapacity;
    for (std::string_view piece : pieces) {
        std::string_view taken = piece.substr(0, room);
        platform::WriteConsole(taken);
        room -= taken.size();
    }
    platform::WriteConsole(kLineEnd);
}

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
    platform::EndRun(0);
}

bool OpenInputFile(ShortText name, platform::ByteFile& file) {
    return platform::OpenExistingFile(TextView(name), file);
}

bool CreateOutputFile(ShortText name, platform::ByteFile& file) {
    return platform::CreateNewFile(TextView(name), file);
}
