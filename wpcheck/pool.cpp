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
    std::mutex lock;
    std::condition_variable turned;  // the next record to send, or room for a job, has come
    std::uint64_t taken = 0;         // jobs handed out
    std::uint64_t next = 0;          // the job whose record goes on next
    bool walkOver = false;
    std::map<std::uint64_t, Sink> finished;  // records done before their turn
};

// Sends on every finished record that is next in turn.
void SendFinished(Pool& pool) {
    for (auto found = pool.finished.find(pool.next); found != pool.finished.end(); found = pool.finished.find(pool.next)) {
        (*pool.send)(found->second, true);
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
            std::unique_lock<std::mutex> held(pool.lock);
            pool.turned.wait(held, [&] { return pool.walkOver || pool.taken < pool.next + pool.window; });
            if (pool.walkOver || !(*pool.take)(job)) {
                pool.walkOver = true;
                pool.turned.notify_all();
                return;
            }
            index = pool.taken++;
        }
        Sink sink;
        // A record too long to wait goes on once it is its turn, and from
        // then on as it is made.
        sink.spill = [&pool, index](Sink& part) {
            std::unique_lock<std::mutex> held(pool.lock);
            pool.turned.wait(held, [&] { return pool.next == index; });
            (*pool.send)(part, false);
            part.text.clear();
        };
        sink.next = [&pool, index](Sink& part) {
            std::unique_lock<std::mutex> held(pool.lock);
            pool.turned.wait(held, [&] { return pool.next == index; });
            (*pool.send)(part, true);
            StartNextRecord(part);
        };
        (*pool.work)(job, sink, windows);
        std::unique_lock<std::mutex> held(pool.lock);
        pool.finished.emplace(index, std::move(sink));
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
