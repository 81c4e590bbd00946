/*
 * Resets a sink between records and ties a new writer to its sink and subject.
 */
#include "wpcheck/record.h"

namespace wpcheck {

void StartNextRecord(Sink& sink) {
    sink.text.clear();
    sink.problem.clear();
    sink.spilled = false;
    sink.lineOpen = false;
    sink.damage = false;
    sink.findings = false;
    sink.memberUnread = false;
    sink.level = 0;
    sink.opened = false;
    sink.summary = RecordSummary{};
}

RecordWriter StartRecord(Format format, Sink& sink, const RecordSubject& subject) {
    RecordWriter writer;
    writer.format = format;
    writer.sink = &sink;
    // Only the address is kept, so the subject, like the sink, must outlive the writer.
    writer.subject = &subject;
    return writer;
}

bool InDiskImage(const MemberPlace& place) { return place.member != nullptr && !place.member->shortName.empty(); }

std::int64_t PrefixChange(const HeaderFacts& header, const RepairOutcome& repair) {
    // Signed, so a prefix of 500 after 512 gives -12.
    return std::int64_t{repair.prefixAfter} - header.documentOffset;
}

}  // namespace wpcheck
