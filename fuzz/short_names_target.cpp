// The short-name rule: the fuzzer's bytes, split at zero bytes, are the host
// names of one folder.
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_rules.h"
#include "platform/platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::set<std::string> distinct;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = std::min(text.find('\0', start), text.size());
        std::string name(text.substr(start, end - start));
        // A folder holds no empty name, none with "/", and neither "." nor "..".
        if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos) distinct.insert(name);
        start = end + 1;
    }
    std::vector<std::string> hostNames(distinct.begin(), distinct.end());
    std::vector<std::string> shortNames = platform::ShortNames(hostNames);
    // Every short name is a valid DOS name; an entry whose upper-cased name
    // is valid keeps it; two entries share one only when they differ in case.
    std::map<std::string, std::string> holder;  // short name to the upper-cased host name
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        const std::string& name = shortNames[i];
        std::string upper = platform::UpperCaseDos(hostNames[i]);
        if (!platform::IsValidDosName(name)) std::abort();
        if (platform::IsValidDosName(upper) && name != upper) std::abort();
        auto [at, inserted] = holder.emplace(name, upper);
        if (!inserted && (at->second != upper || !platform::IsValidDosName(upper))) std::abort();
    }
    return 0;
}
