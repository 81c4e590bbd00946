// The checks on the two file names, made before any file is opened for the run.
#include <string>
#include <string_view>

#include "keldor/keldor.h"
#include "shared/console.h"

namespace {

constexpr int kAbortPauseMilliseconds = 5000;
constexpr int kAbortExitCode = 3;
constexpr double kSpaceFactor = 1.05;

// The DOS file services take "/" for "\"; the checks see one separator.
ShortText WithBackslashes(ShortText name) {
    for (std::size_t i = 0; i < name.length; ++i) {
        if (name.chars[i] == '/') name.chars[i] = '\\';
    }
    return name;
}

std::string_view After(std::string_view text, char mark) {
    std::size_t at = text.find(mark);
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

}  // namespace

void CheckFiles(ShortText inputName, ShortText outputName) {
    CheckFileName(inputName);
    CheckFileName(outputName);

    // The expansions are compared, sized and given to the free-space query
    // whole: from a deep working folder two names cut at 255 characters
    // could come out alike, or lead to another file.
    std::string currentDirectory = platform::CurrentDirectory(0);
    if (currentDirectory.size() > 3) currentDirectory += '\\';
    std::string expandedInput = ExpandedFileName(TextView(WithBackslashes(inputName)), currentDirectory);
    std::string expandedOutput = ExpandedFileName(TextView(WithBackslashes(outputName)), currentDirectory);

    // Another spelling of the input (".\X.DOC", a link) would be emptied by
    // creating the output before it is read.
    if (expandedInput == expandedOutput || platform::IsSameFile(TextView(inputName), TextView(outputName))) {
        AbortFileCheck(MakeText("input and output files must be different"));
    }

    std::int64_t inputSize = 0;
    if (!GetFileSize(expandedInput, inputSize)) {
        AbortFileCheck(JoinedText("cannot find --or open-- input file ", expandedInput));
    }
    std::int64_t spaceNeeded = inputSize;
    std::int64_t outputSize = 0;
    if (GetFileSize(expandedOutput, outputSize)) {
        spaceNeeded = inputSize > outputSize ? inputSize - outputSize : 0;
    }
    std::int64_t freeSpace = DriveFreeSpace(expandedOutput);
    if (static_cast<double>(spaceNeeded) * kSpaceFactor > static_cast<double>(freeSpace)) {
        AbortFileCheck(MakeText("probably not enough space on output drive"));
    }
}

bool IsValidFileName(ShortText name) {
    ShortText copy = WithBackslashes(name);
    std::string_view last = TextView(copy);
    while (last.find('\\') != std::string_view::npos) last = After(last, '\\');
    last = After(last, ':');
    std::size_t dot = last.find('.');
    if (dot != std::string_view::npos) {
        if (last.size() - dot - 1 > 3) return false;
        last = last.substr(0, dot);
    }
    return last.size() <= 8;
}

void CheckFileName(ShortText name) {
    if (!IsValidFileName(name)) AbortFileCheck(JoinedText(TextView(name), " is not a valid filename"));
}

std::string ExpandedFileName(std::string_view typed, std::string_view currentDirectory) {
    std::string name = platform::UpperCaseDos(typed);
    bool givesDrive = name.size() >= 2 && name[1] == ':';
    if (!givesDrive) {
        std::string_view front = name.starts_with('\\') ? currentDirectory.substr(0, 2) : currentDirectory;
        name.insert(0, front);
    } else if (name.find('\\') == std::string::npos) {
        int drive = static_cast<unsigned char>(name[0]) - 64;
        std::string driveDirectory = platform::CurrentDirectory(drive);
        if (driveDirectory.size() > 3) name = driveDirectory + "\\" + name.substr(2);
    }
    if (name.find('.') == std::string::npos) name += '.';
    return name;
}

void ExpandFileName(ShortText& name, const ShortText& currentDirectory) {
    name = MakeText(ExpandedFileName(TextView(name), TextView(currentDirectory)));
}

bool GetFileSize(std::string_view name, std::int64_t& size) {
    platform::ByteFile file;
    if (!platform::OpenExistingFile(name, file)) return false;
    size = static_cast<std::int64_t>(platform::FileSize(file));
    platform::CloseFile(file);
    return true;
}

std::int64_t DriveFreeSpace(std::string_view name) { return platform::FreeSpace(name); }

void AbortFileCheck(ShortText message) {
    platform::WriteConsole(std::string(2, kBell));
    WriteLine(message);
    platform::Pause(kAbortPauseMilliseconds);
    platform::EndRun(kAbortExitCode);
}
