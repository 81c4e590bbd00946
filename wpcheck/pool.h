// The jobs of a walk done on several threads, their records sent on in the
// walk's order. A record waits for its turn while it is short; a long one
// waits for its turn as soon as it outgrows a piece, and then goes on as it
// is made, so that memory holds a few pieces a thread whatever the files.
// A thread takes quick jobs (small files) a batch at a time, and hands
// their records on a batch at a time, so that threads meet seldom.
#pragma once

#include <functional>
#include <string>

#include "wpcheck/check.h"
#include "wpcheck/forms.h"
#include "wpcheck/walk.h"

namespace wpcheck {

// The walk's next job: End when there is none; without mayWait, NotNow
// rather than wait for one (the thread has jobs in hand to do first).
// Called one at a time.
using TakeJob = std::function<Took(Job& job, bool mayWait)>;
// Does one job, writing its record to the sink; windows are the thread's own.
using DoJob = std::function<void(const Job& job, Sink& sink, ReadWindows& windows)>;
// Sends on a part of a record, in the walk's order, one at a time; the last
// part of each record comes with done true.
using SendOn = std::function<void(const Sink& part, bool done)>;

// threads is the number asked for; those the host will not start are done
// without. At most window batches are in hand at once: a batch is one job,
// or, while a thread's jobs are quick, up to 64.
void RunInOrder(unsigned threads, std::size_t window, const TakeJob& take, const DoJob& work, const SendOn& send);

// The processors the host has, at least one.
unsigned Processors();

// Calls work(0) to work(count - 1), on as many threads as the host has for
// them, and returns when all are done.
void InParallel(unsigned count, const std::function<void(unsigned)>& work);

// Does work while no other thread does work given here: for what holds a
// whole file in memory, so that a run holds one such file, not one a
// thread.
void OneAtATime(const std::function<void()>& work);

}  // namespace wpcheck
