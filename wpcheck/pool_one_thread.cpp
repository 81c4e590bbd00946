// The walk's jobs on a host without threads (WASI): each done in turn on
// the caller's thread, so every record goes on as it is made.
#include "wpcheck/pool.h"

namespace wpcheck {

void RunInOrder(unsigned, std::size_t, const TakeJob& take, const DoJob& work, const SendOn& send) {
    ReadWindows windows;
    Job job;
    while (take(job, true) == Took::Job) {
        Sink sink;
        sink.spill = [&send](Sink& part) {
            send(part, false);
            part.text.clear();
        };
        sink.next = [&send](Sink& part) {
            send(part, true);
            StartNextRecord(part);
        };
        work(job, sink, windows);
        send(sink, true);
        job = Job{};
    }
}

unsigned Processors() { return 1; }

void InParallel(unsigned count, const std::function<void(unsigned)>& work) {
    for (unsigned k = 0; k < count; ++k) work(k);
}

void OneAtATime(const std::function<void()>& work) { work(); }

}  // namespace wpcheck
