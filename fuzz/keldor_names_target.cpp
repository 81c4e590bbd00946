// KELDOR's name checks and expansion on any text.
#include <cstdlib>
#include <string_view>

#include "keldor/keldor.h"
#include "fuzz/harness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::EnterScratchFolder();
    ShortText name = MakeText(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)IsValidFileName(name);
    ShortText expanded = name;
    ExpandFileName(expanded, MakeText("C:\\WORK\\"));
    // An expanded name always begins with its drive, and holds a full stop
    // unless the cut at 255 characters took it.
    std::string_view view = TextView(expanded);
    if (view.size() < 2 || view[1] != ':') std::abort();
    if (view.find('.') == std::string_view::npos && view.size() < 255) std::abort();
    (void)DriveFreeSpace(view);
    return 0;
}
