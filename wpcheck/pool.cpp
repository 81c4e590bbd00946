#include "wpcheck/pool.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/tree_console.h"
#include "platform/tree_files.h"

namespace wpcheck {
namespace {

struct Pool {
    const TakeJob* take = nullptr;
    const DoJob* work = nullptr;
    const SendOn* send = nullptr;
    std::size_t window = 1;
    // Held by the one thread taking a job, which may wait on a list that
    // comes slowly; lock is not, so that records go on meanwhile.
    std::mutex taking;
    std::mutex lock;
    std::condition_variable turned;  // the next record to send, or room for a job, has come
    std::uint64_t taken = 0;         // jobs handed out
    std::uint64_t next = 0;          // the job whose record goes on next
    bool walkOver = false;
    // Jobs done before their turn: each one's records, a container's
    // members' before its own.
    std::map<std::uint64_t, std::vector<Sink>> finished;
    // Threads are started as jobs come, one more each time a job is taken
    // while the walk goes on, up to the number asked for: a run over one
    // container runs on one, not on one a processor.
    unsigned wanted = 1;
    std::vector<std::thread> started;
    // A thread just started says here that it has its own table of open
    // files, before its spawner goes on to its jobs.
    std::mutex separating;
    std::condition_variable separated;
    bool ownFiles = false;
};

void Work(Pool& pool);

// One more thread for the jobs to come, if more are wanted. pool.lock is
// held. Each thread has a table of open files of its own, so that opening
// and closing a file locks none of the others': the new one takes its copy
// of its spawner's while the spawner waits, between two of its jobs, with
// none of its own files open. No file is shared between threads but those
// open before the run (the standard streams, a list of paths), which every
// copy holds.
void StartAnother(Pool& pool) {
    if (pool.walkOver || pool.started.size() + 1 >= pool.wanted) return;
    try {
        pool.started.emplace_back([&pool] {
            platform::tree::TakeOwnOpenFiles();
            {
                std::lock_guard<std::mutex> told(pool.separating);
                pool.ownFiles = true;
            }
            pool.separated.notify_one();
            Work(pool);
        });
    } catch (const std::system_error&) {
        pool.wanted = 0;  // the host will start no more
        return;
    }
    std::unique_lock<std::mutex> waiting(pool.separating);
    pool.separated.wait(waiting, [&] { return pool.ownFiles; });
    pool.ownFiles = false;
}

// A job's whole records that wait for its turn, so that a container's
// members are checked while the jobs before it are: as many as fit here.
constexpr std::size_t kHeldForTurn = 1 << 20;

struct Held {
    std::vector<Sink> records;
    std::size_t bytes = 0;
};

void SendHeld(Pool& pool, Held& held) {
    for (const Sink& record : held.records) (*pool.send)(record, true);
    held.records.clear();
    held.bytes = 0;
}

// Sends on every finished job's records that are next in turn.
void SendFinished(Pool& pool) {
    for (auto found = pool.finished.find(pool.next); found != pool.finished.end(); found = pool.finished.find(pool.next)) {
        for (const Sink& record : found->second) (*pool.send)(record, true);
        pool.finished.erase(found);
        ++pool.next;
    }
    pool.turned.notify_all();
}

// Jobs a thread takes at once while they are quick: a batch whose jobs all
// take less than kQuickBatch milliseconds grows, twice as large, to this;
// a slower one shrinks back to one job, so that large files are spread over
// the threads.
constexpr std::size_t kLargestBatch = 64;
constexpr std::uint64_t kQuickBatch = 2;

// Records finished on this thread and not yet handed to the pool: a batch's,
// in the order of their jobs.
struct Finished {
    std::vector<std::pair<std::uint64_t, std::vector<Sink>>> jobs;
};

// Hands the thread's finished records to the pool, and sends on those whose
// turn it is. pool.lock is held.
void Publish(Pool& pool, Finished& finished) {
    for (auto& [index, records] : finished.jobs) pool.finished.emplace(index, std::move(records));
    finished.jobs.clear();
    SendFinished(pool);
}

// Takes up to count jobs, the first waiting for one where none has come;
// false once the walk is over and none was taken. The window is of batches:
// quick jobs' records are small, and as many batches of them as the window
// holds may be in hand.
bool TakeBatch(Pool& pool, std::size_t count, std::vector<Job>& batch, std::uint64_t& first) {
    std::unique_lock<std::mutex> taker(pool.taking);
    std::size_t room = 0;
    bool another = false;
    {
        std::unique_lock<std::mutex> held(pool.lock);
        std::uint64_t window = pool.window * count;
        pool.turned.wait(held, [&] { return pool.walkOver || pool.taken < pool.next + window; });
        if (pool.walkOver) return false;
        room = static_cast<std::size_t>(pool.next + window - pool.taken);
        another = pool.started.size() + 1 < pool.wanted;
    }
    // Taken without pool.lock, which a list that comes slowly would hold
    // up: the records of others go on meanwhile.
    bool over = false;
    while (batch.size() < std::min(room, count)) {
        Job job;
        Took took = (*pool.take)(job, batch.empty());
        if (took != Took::Job) {
            over = took == Took::End;
            break;
        }
        batch.push_back(std::move(job));
    }
    // Where a thread would be started for the jobs to come, whether any
    // come, without waiting for them: a run of one job starts none.
    if (another && !over && !batch.empty() && batch.size() < room) {
        Job job;
        Took took = (*pool.take)(job, false);
        if (took == Took::Job) batch.push_back(std::move(job));
        over = took == Took::End;
    }
    std::unique_lock<std::mutex> held(pool.lock);
    first = pool.taken;
    pool.taken += batch.size();
    if (over) {
        pool.walkOver = true;
        pool.turned.notify_all();
    } else if (!batch.empty()) {
        StartAnother(pool);
    }
    return !batch.empty();
}

void Work(Pool& pool) {
    ReadWindows windows;
    std::size_t batchSize = 1;
    while (true) {
        std::vector<Job> batch;
        std::uint64_t first = 0;
        if (!TakeBatch(pool, batchSize, batch, first)) return;
        std::uint64_t started = platform::tree::MonotonicMilliseconds();
        Finished finished;
        for (std::size_t k = 0; k < batch.size(); ++k) {
            std::uint64_t index = first + k;
            Sink sink;
            Held held;
            // Before a record waits for its turn, this thread's finished
            // records ahead of it are handed on: its turn needs them.
            auto awaitTurn = [&pool, &finished, index](std::unique_lock<std::mutex>& locked) {
                if (!finished.jobs.empty()) Publish(pool, finished);
                pool.turned.wait(locked, [&] { return pool.next == index; });
            };
            // A record too long to wait goes on once it is its turn, and from
            // then on as it is made, after those held.
            sink.spill = [&pool, &held, &awaitTurn](Sink& part) {
                std::unique_lock<std::mutex> locked(pool.lock);
                awaitTurn(locked);
                SendHeld(pool, held);
                (*pool.send)(part, false);
                part.text.clear();
            };
            // A record whole that is not the last of its job (a member's) is
            // held while there is room, or waits for its turn.
            sink.next = [&pool, &held, &awaitTurn, index](Sink& part) {
                std::unique_lock<std::mutex> locked(pool.lock);
                if (pool.next != index && !part.spilled && held.bytes + part.text.size() <= kHeldForTurn) {
                    held.bytes += part.text.size();
                    held.records.push_back(part);
                } else {
                    awaitTurn(locked);
                    SendHeld(pool, held);
                    (*pool.send)(part, true);
                }
                StartNextRecord(part);
            };
            (*pool.work)(batch[k], sink, windows);
            held.records.push_back(std::move(sink));
            finished.jobs.emplace_back(index, std::move(held.records));
        }
        {
            std::unique_lock<std::mutex> locked(pool.lock);
            Publish(pool, finished);
        }
        bool quick = platform::tree::MonotonicMilliseconds() - started < kQuickBatch;
        batchSize = quick ? std::min(batchSize * 2, kLargestBatch) : 1;
    }
}

}  // namespace

void RunInOrder(unsigned threads, std::size_t window, const TakeJob& take, const DoJob& work, const SendOn& send) {
    Pool pool;
    pool.take = &take;
    pool.work = &work;
    pool.send = &send;
    pool.window = std::max<std::size_t>(window, 1);
    pool.wanted = std::max(threads, 1u);
    // This thread is the first; once the walk is over no more are started.
    Work(pool);
    std::vector<std::thread> workers;
    {
        std::unique_lock<std::mutex> held(pool.lock);
        workers.swap(pool.started);
    }
    for (std::thread& worker : workers) worker.join();
}

unsigned Processors() { return std::max(1u, std::thread::hardware_concurrency()); }

void InParallel(unsigned count, const std::function<void(unsigned)>& work) {
    std::vector<std::thread> threads;
    try {
        for (unsigned k = 1; k < count; ++k) threads.emplace_back(work, k);
    } catch (const std::system_error&) {
        // Those the host would not start are done here.
        for (unsigned k = static_cast<unsigned>(threads.size()) + 1; k < count; ++k) work(k);
    }
    work(0);
    for (std::thread& thread : threads) thread.join();
}

void OneAtATime(const std::function<void()>& work) {
    static std::mutex held;
    std::lock_guard<std::mutex> hold(held);
    work();
}

}  // namespace wpcheck
