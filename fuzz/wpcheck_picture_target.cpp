// wpcheck's picture of the fuzzer's bytes (a length byte, the path, then
// the file): one SVG element, UTF-8 with no control character but line
// ends, whatever the name or the file.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "shared/text.h"
#include "wpcheck/forms.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A length byte, the path (IN.DOC when it is empty), then the file.
    if (size == 0) return 0;
    std::size_t pathSize = std::min<std::size_t>(data[0], size - 1);
    std::string path(reinterpret_cast<const char*>(data + 1), pathSize);
    if (path.empty()) path = "IN.DOC";
    const std::uint8_t* file = data + 1 + pathSize;
    std::size_t fileSize = size - 1 - pathSize;
    wpcheck::Sink sink;
    wpcheck::PictureFacts facts;
    wpcheck::RecordWriter writer = wpcheck::StartRecord(wpcheck::Format::Csv, sink, path, &facts);
    wpcheck::AnalyseFile(fileSize, [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        std::size_t n = offset >= fileSize ? 0 : std::min<std::size_t>(count, fileSize - static_cast<std::size_t>(offset));
        if (n > 0) std::memcpy(into, file + offset, n);
        return n;
    }, writer);
    std::string svg = wpcheck::LayoutPicture(path, facts);
    bool sound = svg.starts_with("<svg ") && svg.ends_with("</svg>\n") && svg.find("</svg>") == svg.size() - 7 &&
                 IsValidUtf8(svg) && std::all_of(svg.begin(), svg.end(), [](char c) {
                     auto code = static_cast<unsigned char>(c);
                     return code == '\n' || code >= 0x20;
                 });
    if (!sound) std::abort();
    return 0;
}
