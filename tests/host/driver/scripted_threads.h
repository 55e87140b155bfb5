#pragma once
// The scripted side of the query lock's thread layer (src/platform/threads.h),
// which the host library gets from here. Each thread that asks gets an id and
// a birth of its own, 1 and up; a thread counts as ended once it returns, or
// when a test ends it. The lock's clock stands still unless a test moves it,
// so a waiter asks whether a thread lives only when the test says time has
// passed, and a sleep ends only when its bell rings or when the clock passes
// its end.

#include <cstddef>
#include <cstdint>

#include "platform/threads.h"

namespace scripted {

// The calling thread as the lock sees it.
threads::Identity ThreadIdentity();

// Ends the calling thread where it stands, as TerminateThread or ExitThread
// would: it counts as ended from now on and never runs again (it is parked
// for the rest of the process, so it unwinds nothing and releases nothing).
[[noreturn]] void EndThisThread();
// The calling thread ends (as above) when it next sleeps in the lock's wait.
void EndThisThreadInItsNextSleep();

// From now on the calling thread has this identity, as a new thread that is
// given an ended one's id (or, as no system does but the lock must survive,
// its birth); the thread that had the id counts as ended.
void TakeIdentity(threads::Identity identity);
// Tells the lock that the thread with `id` has ended, although it lives on:
// a system that errs, to show what the lock does with a thread it took for
// ended.
void ReportEnded(std::uint32_t id);
bool Ended(std::uint32_t id);

void AdvanceClock(std::uint64_t milliseconds);

// Threads asleep in the lock's wait right now, and how often the lock has
// asked whether a thread lives, since the process started.
std::size_t Sleepers();
std::size_t PresenceQuestions();
// Wait (for at most 30 s of real time) until that many threads sleep, or the
// lock has asked that often; false if they did not.
bool AwaitSleepers(std::size_t count);
bool AwaitPresenceQuestions(std::size_t count);

}  // namespace scripted
