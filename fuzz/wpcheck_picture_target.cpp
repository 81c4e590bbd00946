// wpcheck's picture of the fuzzer's bytes (a length byte, the path, then
// the file): one SVG element, UTF-8 with no control character but line
// ends, whatever the name or the file.
#include <algorithm>
#include <cstdlib>

#include "fuzz/harness.h"
#include "shared/text.h"
#include "wpcheck/analysis.h"
#include "wpcheck/forms.h"
#include "wpcheck/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzzing::WpcheckInput input = fuzzing::SplitWpcheckInput(data, size);
    const std::string& path = input.path;
    std::size_t fileSize = input.fileSize;
    wpcheck::Sink sink;
    wpcheck::PictureFacts facts;
    wpcheck::RecordSubject subject;
    subject.path = path;
    wpcheck::RecordWriter writer = wpcheck::StartRecord(wpcheck::Format::Csv, sink, subject);
    wpcheck::FactSink told;
    told.record = &writer;
    told.picture = &facts;
    wpcheck::AnalyseFile(fileSize, [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return fuzzing::ReadWpcheckInput(input, offset, into, count);
    }, told);
    std::string svg = wpcheck::LayoutPicture(path, facts);
    bool sound = svg.starts_with("<svg ") && svg.ends_with("</svg>\n") && svg.find("</svg>") == svg.size() - 7 &&
                 IsValidUtf8(svg) && std::all_of(svg.begin(), svg.end(), [](char c) {
                     auto code = static_cast<unsigned char>(c);
                     return code == '\n' || code >= 0x20;
                 });
    if (!sound) std::abort();
    return 0;
}
