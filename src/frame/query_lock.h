#pragma once
// Serialises extension queries, and with them the pass and SetErrorText,
// serving them in the order they arrive: a query waits for at most the
// passes of the queries already waiting, never for an unbounded run of later
// ones. The system's own locks make no such promise (a thread waiting for a
// slim reader/writer lock that others take again and again can wait for tens
// of seconds), and a query made from a load notification holds the loader
// lock all the while.
//
// A ticket lock. Taking a number and passing the turn on are single atomic
// steps, so an uncontended query pays a few instructions; only a query that
// finds others ahead of it sleeps, under a short guard, until its turn comes,
// and only a release that sees sleepers takes the guard to wake them. The
// guard is never held across a pass, so its own lack of fairness costs
// nothing. Forwarders never take the lock. Every part is constant-
// initialised, so it needs no code at load and adds no DLL dependency, and
// none of it can wait for the loader lock.

#include <atomic>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#else
#  include <condition_variable>
#  include <mutex>
#endif

class QueryLock {
public:
    QueryLock() : ticket_(next_ticket_.fetch_add(1, std::memory_order_relaxed)) {
        if (now_serving_.load(std::memory_order_acquire) != ticket_) WaitForTurn();
    }
    ~QueryLock() {
        // Sequentially consistent with the sleepers' count below: either this
        // release sees a sleeper, or the sleeper sees its turn before it sleeps.
        now_serving_.store(ticket_ + 1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) != 0) WakeSleepers();
    }
    QueryLock(const QueryLock&) = delete;
    QueryLock& operator=(const QueryLock&) = delete;

private:
    void WaitForTurn() const;
    static void WakeSleepers();

    // Unsigned, so both wrap together; only equality is asked.
    static std::atomic<unsigned> next_ticket_;
    static std::atomic<unsigned> now_serving_;
    static std::atomic<unsigned> sleepers_;
#ifdef _WIN32
    static SRWLOCK guard_;
    static CONDITION_VARIABLE turn_passed_;
#else
    static std::mutex guard_;
    static std::condition_variable turn_passed_;
#endif

    const unsigned ticket_;
};
