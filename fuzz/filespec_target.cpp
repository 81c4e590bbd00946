// TAMBRIL's own handling of its argument: the 8.3 shortening and the split
// into pattern and directory part, with the attribute query it makes.
#include <cstdlib>
#include <string_view>

#include "fuzz/harness.h"
#include "tambril/tambril.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::EnterScratchFolder();
    ShortText argument = MakeText(std::string_view(reinterpret_cast<const char*>(data), size));
    ShortText working = TruncatePath83(argument);
    // Shortening only ever shortens, and is done once and for all.
    if (working.length > argument.length) std::abort();
    if (!(TruncatePath83(working) == working)) std::abort();
    ShortText pattern, directoryPart;
    if (ExpandFileSpecification(working, pattern, directoryPart)) {
        if (!EndsDirectoryPart(directoryPart)) std::abort();
        (void)AddTrailingBackslash(directoryPart);
    }
    (void)TrimText(argument);
    return 0;
}
