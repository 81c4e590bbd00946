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

// A name the working folder's DOS form goes in front of: no drive, not from
// the root.
bool FromWorkingFolder(std::string_view name) {
    return !(name.size() >= 2 && name[1] == ':') && !name.starts_with('\\');
}

// The two names as typed, upper-cased, and the working folder's DOS form
// once an expansion has needed it. A name from the working folder leads to
// the same file as its expansion, and that folder's form can cost a read of
// its parent, for the alias of a long name: expansions are made only where
// their text counts.
struct CheckedNames {
    std::string input;
    std::string output;
    std::string currentDirectory;  // empty until an expansion needs it
};

std::string Expanded(CheckedNames& names, const std::string& name) {
    if (names.currentDirectory.empty()) {
        names.currentDirectory = platform::CurrentDirectory(0);
        if (names.currentDirectory.size() > 3) names.currentDirectory += '\\';
    }
    return ExpandedFileName(name, names.currentDirectory);
}

// The name a file is looked up by: the typed one where the dot an expansion
// may gain at its end cannot change what it leads to.
std::string LookedUp(CheckedNames& names, const std::string& name) {
    if (FromWorkingFolder(name) && !name.empty() && !name.ends_with('\\')) return name;
    return Expanded(names, name);
}

bool ExpandAlike(CheckedNames& names) {
    const std::string& input = names.input;
    const std::string& output = names.output;
    if (FromWorkingFolder(input) && FromWorkingFolder(output)) {
        // Behind the one folder's form the two differ only in the dot each
        // gains when neither the folder's form nor the name holds one.
        auto dotted = [](std::string name) {
            if (name.find('.') == std::string::npos) name += '.';
            return name;
        };
        bool alikeUnderDotless = dotted(input) == dotted(output);
        if (alikeUnderDotless == (input == output)) return alikeUnderDotless;
    }
    return Expanded(names, names.input) == Expanded(names, names.output);
}

}  // namespace

void CheckFiles(ShortText inputName, ShortText outputName) {
    CheckFileName(inputName);
    CheckFileName(outputName);

    // The names are compared and looked up whole, not cut at 255
    // characters: from a deep working folder two names cut so could come
    // out alike, or lead to another file.
    CheckedNames names;
    names.input = platform::UpperCaseDos(TextView(WithBackslashes(inputName)));
    names.output = platform::UpperCaseDos(TextView(WithBackslashes(outputName)));

    // Another spelling of the input (".\X.DOC", a link) would be emptied by
    // creating the output before it is read.
    if (ExpandAlike(names) || platform::IsSameFile(TextView(inputName), TextView(outputName))) {
        AbortFileCheck(MakeText("input and output files must be different"));
    }

    std::int64_t inputSize = 0;
    if (!GetFileSize(LookedUp(names, names.input), inputSize)) {
        AbortFileCheck(JoinedText("cannot find --or open-- input file ", Expanded(names, names.input)));
    }
    std::string output = LookedUp(names, names.output);
    std::int64_t spaceNeeded = inputSize;
    // An old output gives back the space it holds, which for a sparse one
    // is less than its size.
    std::int64_t outputSize = 0;
    std::int64_t outputHeld = 0;
    if (GetFileSize(output, outputSize, &outputHeld)) {
        spaceNeeded = inputSize > outputHeld ? inputSize - outputHeld : 0;
    }
    std::int64_t freeSpace = DriveFreeSpace(output);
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

bool GetFileSize(std::string_view name, std::int64_t& size, std::int64_t* held) {
    platform::ByteFile file;
    if (!platform::OpenExistingFile(name, file)) return false;
    size = static_cast<std::int64_t>(platform::FileSize(file));
    if (held != nullptr) *held = static_cast<std::int64_t>(platform::FileSpaceHeld(file));
    platform::CloseFile(file);
    return true;
}

std::int64_t DriveFreeSpace(std::string_view name) { return platform::FreeSpace(name); }

void AbortFileCheck(ShortText message) {
    platform::WriteConsole(std::string(2, kBell));
    WriteLine(message);
    // Time to read the message, for a person who watches; a batch or a
    // script goes on at once.
    if (platform::ConsoleIsWatched()) platform::Pause(kAbortPauseMilliseconds);
    platform::EndRun(kAbortExitCode);
}
