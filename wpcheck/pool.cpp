#include "wpcheck/pool.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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
};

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

void Work(Pool& pool) {
    ReadWindows windows;
    while (true) {
        Job job;
        std::uint64_t index = 0;
        {
            std::unique_lock<std::mutex> taker(pool.taking);
            {
                std::unique_lock<std::mutex> held(pool.lock);
                pool.turned.wait(held, [&] { return pool.walkOver || pool.taken < pool.next + pool.window; });
                if (pool.walkOver) return;
            }
            bool taken = (*pool.take)(job);
            std::unique_lock<std::mutex> held(pool.lock);
            if (!taken) {
                pool.walkOver = true;
                pool.turned.notify_all();
                return;
            }
            index = pool.taken++;
        }
        Sink sink;
        Held held;
        // A record too long to wait goes on once it is its turn, and from
        // then on as it is made, after those held.
        sink.spill = [&pool, &held, index](Sink& part) {
            std::unique_lock<std::mutex> locked(pool.lock);
            pool.turned.wait(locked, [&] { return pool.next == index; });
            SendHeld(pool, held);
            (*pool.send)(part, false);
            part.text.clear();
        };
        // A record whole that is not the last of its job (a member's) is
        // held while there is room, or waits for its turn.
        sink.next = [&pool, &held, index](Sink& part) {
            std::unique_lock<std::mutex> locked(pool.lock);
            if (pool.next != index && !part.spilled && held.bytes + part.text.size() <= kHeldForTurn) {
                held.bytes += part.text.size();
                held.records.push_back(part);
            } else {
                pool.turned.wait(locked, [&] { return pool.next == index; });
                SendHeld(pool, held);
                (*pool.send)(part, true);
            }
            StartNextRecord(part);
        };
        (*pool.work)(job, sink, windows);
        std::unique_lock<std::mutex> locked(pool.lock);
        held.records.push_back(std::move(sink));
        pool.finished.emplace(index, std::move(held.records));
        SendFinished(pool);
    }
}

}  // namespace

void RunInOrder(unsigned threads, std::size_t window, const TakeJob& take, const DoJob& work, const SendOn& send) {
    Pool pool;
    pool.take = &take;
    pool.work = &work;
    pool.send = &send;
    pool.window = std::max<std::size_t>(window, 1);
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i) {
        try {
            workers.emplace_back([&pool] { Work(pool); });
        } catch (const std::system_error&) {
            break;  // the host will start no more
        }
    }
    if (workers.empty()) Work(pool);
    for (std::thread& worker : workers) worker.join();
}

unsigned Processors() { return std::max(1u, std::thread::hardware_concurrency()); }

}  // namespace wpcheck
