// The ordered pool: whatever each job's delays and however long its record,
// the records come whole, once each, in the order the jobs were taken, and
// no more batches are in hand at once than the window holds: slow jobs one
// a batch, quick ones up to 64.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "tests/run_program.h"
#include "wpcheck/pool.h"

#ifdef __linux__
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// A job's record: its number on every line, long enough for some to go on
// in pieces while they are made.
std::string Line(int job, int line) { return "job " + std::to_string(job) + " line " + std::to_string(line) + "\n"; }

int LinesOf(int job) { return job % 7 == 3 ? 30000 : job % 5 + 1; }

TEST(OrderedPoolTest, RecordsComeInTheOrderTheJobsWereTakenWhateverTheDelays) {
    constexpr int kJobs = 120;
    std::string expected;
    for (int job = 0; job < kJobs; ++job) {
        for (int line = 0; line < LinesOf(job); ++line) expected += Line(job, line);
    }
    for (unsigned threads : {1u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        int handedOut = 0;
        std::string output;
        int records = 0;
        const int window = static_cast<int>(2 * threads + 2);
        int mostInHand = 0;
        wpcheck::RunInOrder(
            threads, static_cast<std::size_t>(window),
            [&](wpcheck::Job& job, bool) {
                if (handedOut == kJobs) return wpcheck::Took::End;
                job.path = std::to_string(handedOut++);
                mostInHand = std::max(mostInHand, handedOut - records);
                return wpcheck::Took::Job;
            },
            [](const wpcheck::Job& job, wpcheck::Sink& sink, wpcheck::ReadWindows&) {
                thread_local std::mt19937 random(std::random_device{}());
                int number = std::stoi(job.path);
                // The first job is slow: the others wait for it, in the window.
                if (number == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                for (int line = 0; line < LinesOf(number); ++line) {
                    if (line % 1000 == 0) std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
                    sink.text += Line(number, line);
                    if (sink.text.size() >= 64 * 1024) {
                        sink.spill(sink);
                        sink.spilled = true;
                    }
                }
            },
            [&](const wpcheck::Sink& part, bool done) {
                output += part.text;
                records += done ? 1 : 0;
            });
        EXPECT_EQ(records, kJobs);
        EXPECT_LE(mostInHand, window * 64);
        EXPECT_TRUE(output == expected) << output.size() << " of " << expected.size() << " bytes";
    }
}

// Jobs that each take longer than a quick batch are taken one at a time:
// no more of them are in hand than the window, and every thread has some.
TEST(OrderedPoolTest, SlowJobsAreTakenOneAtATimeAndSpreadOverTheThreads) {
    constexpr int kJobs = 40;
    constexpr unsigned kThreads = 4;
    const int window = 2 * kThreads + 2;
    int handedOut = 0;
    int sent = 0;
    int mostInHand = 0;
    std::mutex lock;
    std::set<std::thread::id> workers;
    wpcheck::RunInOrder(
        kThreads, window,
        [&](wpcheck::Job& job, bool) {
            if (handedOut == kJobs) return wpcheck::Took::End;
            job.path = std::to_string(handedOut++);
            mostInHand = std::max(mostInHand, handedOut - sent);
            return wpcheck::Took::Job;
        },
        [&](const wpcheck::Job&, wpcheck::Sink&, wpcheck::ReadWindows&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
            std::lock_guard<std::mutex> held(lock);
            workers.insert(std::this_thread::get_id());
        },
        [&](const wpcheck::Sink&, bool done) { sent += done ? 1 : 0; });
    EXPECT_EQ(sent, kJobs);
    EXPECT_LE(mostInHand, window);
    EXPECT_EQ(workers.size(), kThreads);
}

#ifdef __linux__
int ThreadsOfThisProcess() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
    }
    return -1;
}

// Threads start as jobs come: a run of one job (one file, one container)
// holds two at most, however many are asked for, even while the walk has
// yet to say it is over (one, where it says so at once).
TEST(OrderedPoolTest, OneJobStartsNoMoreThanTwoThreads) {
    const int before = ThreadsOfThisProcess();
    int handedOut = 0;
    int during = 0;
    std::atomic<bool> counted{false};
    wpcheck::RunInOrder(
        8, 18,
        [&](wpcheck::Job& job, bool mayWait) {
            if (handedOut == 1) {
                if (!mayWait) return wpcheck::Took::NotNow;
                while (!counted) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return wpcheck::Took::End;
            }
            job.path = std::to_string(handedOut++);
            return wpcheck::Took::Job;
        },
        [&](const wpcheck::Job&, wpcheck::Sink&, wpcheck::ReadWindows&) {
            // Time for every thread that was started to be running.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            during = ThreadsOfThisProcess();
            counted = true;
        },
        [](const wpcheck::Sink&, bool) {});
    EXPECT_LE(during - before, 1) << before << " threads before, " << during << " during";
}

// A thread's table of open files is its own, taken before its spawner opens
// a job's file: a file one job holds open is not held by another thread,
// nor left open by it after its own job closes it.
TEST(OrderedPoolTest, AFileOneJobHoldsOpenIsNotInAnotherThreadsTable) {
    testing_support::TempDir dir;
    const std::string path = dir / "pool_own_files";
    std::ofstream(path) << "held";
    int handedOut = 0;
    std::atomic<int> held{-1};
    std::atomic<bool> looked{false};
    std::thread::id holder;
    std::string seen = "not looked";
    wpcheck::RunInOrder(
        2, 6,
        [&](wpcheck::Job& job, bool) {
            if (handedOut == 4) return wpcheck::Took::End;
            job.path = std::to_string(handedOut++);
            return wpcheck::Took::Job;
        },
        [&](const wpcheck::Job& job, wpcheck::Sink&, wpcheck::ReadWindows&) {
            if (job.path == "0") {
                // At once, while the thread started for the jobs to come is
                // still getting going.
                holder = std::this_thread::get_id();
                int opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                EXPECT_GE(opened, 0) << path;
                if (opened < 0) looked = true;  // nothing to look for: the test has failed
                held = std::max(opened, 0);
                while (!looked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (opened >= 0) ::close(opened);
                return;
            }
            // Looked at from the other thread, by the first job it does.
            while (held < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (std::this_thread::get_id() == holder || looked) return;
            char target[4096] = {};
            std::string link = "/proc/thread-self/fd/" + std::to_string(held.load());
            ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
            seen = length > 0 ? std::string(target, static_cast<std::size_t>(length)) : "";
            looked = true;
        },
        [](const wpcheck::Sink&, bool) {});
    EXPECT_EQ(seen, "");
}
#endif

}  // namespace
