/*
 * Passes each fact of a file to the record's writer and, unless it is null, to the picture's
 * collector. sink.record must be set before any Tell call. FirstDamage instead runs the analysis
 * into a throwaway record to learn one code.
 */
#include "wpcheck/fact_sink.h"

#include "wpcheck/analysis.h"
#include "wpcheck/forms.h"
#include "wpcheck/picture_facts.h"

namespace wpcheck {

void TellHeader(FactSink& sink, const HeaderFacts& header) {
    WriteHeader(*sink.record, header);
    if (sink.picture != nullptr) CollectHeader(*sink.picture, header);
}

void TellBlock(FactSink& sink, const BlockFacts& block, const PacketFacts* packets, std::size_t count) {
    if (sink.picture != nullptr) CollectBlock(*sink.picture, block, count);
    WriteBlock(*sink.record, block, packets, count);
}

void TellPacket(FactSink& sink, const PacketFacts& packet) {
    if (sink.picture != nullptr) CollectPacket(*sink.picture, packet);
    WritePacket(*sink.record, packet);
}

void TellFindings(FactSink& sink, const std::vector<Finding>& findings) {
    std::vector<Finding> all;
    if (sink.before != nullptr) all = *sink.before;
    // closing gets the list with before's findings already in it; the analysis's own go last, so
    // picture and record see one order.
    if (sink.closing) sink.closing(all);
    all.insert(all.end(), findings.begin(), findings.end());
    if (sink.picture != nullptr) CollectFindings(*sink.picture, all);
    WriteFindings(*sink.record, all);
}

void TellRepair(FactSink& sink, const RepairOutcome* repair, const ByteSource& read, std::uint64_t size) {
    if (sink.finishing) sink.finishing();
    if (sink.picture != nullptr && repair != nullptr) CollectRepair(*sink.picture, *repair, ForecastLayout(size, read));
    // A null repair is passed on here, though the picture is told nothing of it.
    WriteRepair(*sink.record, repair);
}

std::string FirstDamage(std::uint64_t size, const ByteSource& read) {
    Sink probe;
    // Spilled text is dropped, as only the summary is read below.
    probe.spill = [](Sink& part) { part.text.clear(); };
    RecordSubject subject;
    RecordWriter writer = StartRecord(Format::Csv, probe, subject);
    FactSink facts{&writer, nullptr, nullptr, {}, {}};
    AnalyseFile(size, read, facts);
    for (const std::string& finding : probe.summary.findings) {
        // The code ends at the first space: "abc (damage)" gives "abc".
        if (finding.ends_with("(damage)")) return finding.substr(0, finding.find(' '));
    }
    return {};
}

}  // namespace wpcheck
