// wpcheck's analysis, its repair forecast and its three forms on the
// fuzzer's bytes: a length byte, the path, then the file. The JSON record parses back and gives the path's
// bytes again, a CSV record is one row of eighteen fields, the text form
// holds no byte a terminal obeys, the forecast agrees with the bytes a
// repair would write, and a salvage mends only prefix fields, each once.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

#include "shared/prefix.h"
#include "fuzz/harness.h"
#include "shared/text.h"
#include "wpcheck/analysis.h"
#include "wpcheck/forms.h"
#include "wpcheck/salvage.h"

namespace {

// Inputs up to this size have every check; larger ones, the shapes that
// take memory by a file's word, are made in every form and checked in part.
constexpr std::size_t kWhollyChecked = 64 * 1024;

void Require(bool holds) {
    if (!holds) std::abort();
}

// The fields of one CSV row, its CR LF taken off, quotes undone.
std::vector<std::string> CsvFields(const std::string& row) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
        char c = row[i];
        if (quoted) {
            if (c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Record(wpcheck::Format format, const std::string& path, const wpcheck::ByteSource& read, std::uint64_t size) {
    wpcheck::Sink sink;
    wpcheck::RecordSubject subject;
    subject.path = path;
    wpcheck::RecordWriter writer = wpcheck::StartRecord(format, sink, subject);
    wpcheck::FactSink told;
    told.record = &writer;
    wpcheck::AnalyseFile(size, read, told);
    return sink.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    fuzzing::WpcheckInput input = fuzzing::SplitWpcheckInput(data, size);
    const std::string& path = input.path;
    const std::uint8_t* file = input.file;
    std::size_t fileSize = input.fileSize;
    wpcheck::ByteSource read = [&](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
        return fuzzing::ReadWpcheckInput(input, offset, into, count);
    };

    // The whole record is checked without a tree of it, which would take
    // ten times its size (and a large one only in its head and tail, so
    // that the fuzzer's time goes to many inputs); its head, up to
    // "readable", is read back.
    std::string jsonText = Record(wpcheck::Format::JsonLines, path, read, fileSize);
    Require(jsonText.ends_with("}\n") && (fileSize > kWhollyChecked || nlohmann::json::accept(jsonText)));
    std::size_t readable = jsonText.find(",\"readable\":");
    Require(readable != std::string::npos);
    nlohmann::json head = nlohmann::json::parse(jsonText.substr(0, readable) + "}");
    if (IsValidUtf8(path)) {
        Require(head["path"] == path && !head.contains("pathBytes"));
    } else {
        Require(fuzzing::Base64Decoded(head["pathBytes"].get<std::string>()) == path);
    }
    // Whether the file is one a repair takes, and what the record says of it.
    std::size_t repairAt = jsonText.rfind(",\"repair\":");
    Require(repairAt != std::string::npos);
    nlohmann::json repair = nlohmann::json::parse(jsonText.substr(repairAt + 10, jsonText.size() - repairAt - 12));

    std::string row = Record(wpcheck::Format::Csv, path, read, fileSize);
    Require(row.ends_with("\r\n"));
    std::vector<std::string> fields = CsvFields(row.substr(0, row.size() - 2));
    Require(fields.size() == 18 && fields[0] == path);

    std::string text = Record(wpcheck::Format::Text, path, read, fileSize);
    Require(std::all_of(text.begin(), text.end(), [](char c) {
        auto code = static_cast<unsigned char>(c);
        return code == '\n' || (code >= 0x20 && code != 0x7F);
    }));

    // The forecast beside the bytes it foretells, where they are few.
    if (fileSize <= 16 * 1024 && repair.is_object()) {
        wpcheck::RepairOutcome outcome = wpcheck::ForecastRepair(fileSize, read);
        std::vector<std::uint8_t> written = wpcheck::PredictedRepair(fileSize, read);
        Require(repair["fails"] == outcome.fails && repair["changes"] == outcome.changes);
        if (!outcome.fails) {
            Require(outcome.changes == (written != std::vector<std::uint8_t>(file, file + fileSize)));
            Require(written.size() >= kHeaderSize && DecodeHeader(written.data()).documentOffset == outcome.prefixAfter);
        }
    }

    // The salvage's patches lie inside the file, in order, none over
    // another, each a field of the prefix: the document offset, a
    // next-block offset, or an entry; and there is one change for each.
    if (fileSize <= kWhollyChecked) {
        wpcheck::SalvagePlan plan = wpcheck::PlanSalvage(fileSize, read);
        Require(plan.refused.empty() || plan.patches.empty());
        std::uint64_t reached = 0;
        for (const wpcheck::Patch& patch : plan.patches) {
            Require(patch.at >= reached && patch.at + patch.bytes.size() <= fileSize);
            Require(patch.bytes.size() == 4 || patch.bytes.size() == kIndexEntrySize);
            reached = patch.at + patch.bytes.size();
        }
        Require(plan.changes.size() == plan.patches.size());
    }
    return 0;
}
