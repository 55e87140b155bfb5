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
//
// Two kinds of query never wait, since their turn could never come:
// - one made on the thread that holds the lock, from inside a driver call of
//   its query (a debug message callback, a hooked lookup): it runs nested,
//   within the outer query's turn;
// - one made while the process exits, when it finds others ahead: exit ends
//   every other thread first, those ahead among them, mid-query or asleep.
//   It runs alone, but over state that a thread may have left halfway.
// Only a query that would otherwise sleep asks whether the process exits; the
// nesting test is a compare of the thread's identity with the holder's, so a
// query in its own turn pays no call for either.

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
    enum class Turn {
        Own,        // the query has the lock: the pass, the cache, the text are its own
        Nested,     // inside the calling thread's own query, which has them
        Abandoned,  // the process exits and the lock died with another thread
    };

    QueryLock() noexcept {
        const ThreadId self = CurrentThread();
        if (owner_.load(std::memory_order_relaxed) == self) {
            turn_ = Turn::Nested;
            return;
        }
        ticket_ = next_ticket_.fetch_add(1, std::memory_order_relaxed);
        if (now_serving_.load(std::memory_order_acquire) != ticket_ && !WaitForTurn()) {
            turn_ = Turn::Abandoned;
            return;
        }
        // Only this thread ever writes its own identity here, so no other
        // thread can find it there.
        owner_.store(self, std::memory_order_relaxed);
        turn_ = Turn::Own;
    }
    ~QueryLock() {
        if (turn_ != Turn::Own) return;
        owner_.store(NoThread, std::memory_order_relaxed);
        // Sequentially consistent with the sleepers' count below: either this
        // release sees a sleeper, or the sleeper sees its turn before it sleeps.
        now_serving_.store(ticket_ + 1, std::memory_order_seq_cst);
        // At exit a sleeper is a thread that is gone, maybe with the guard.
        if (sleepers_.load(std::memory_order_seq_cst) != 0 && !ProcessExiting()) WakeSleepers();
    }
    QueryLock(const QueryLock&) = delete;
    QueryLock& operator=(const QueryLock&) = delete;

    Turn turn() const { return turn_; }

    // Whether the process is exiting: its other threads are gone, and with
    // them maybe a lock they held, the C runtime's heap lock among them, so
    // a query then allocates nothing. A call into ntdll on Windows: asked
    // only where a query would sleep or allocate.
    static bool ProcessExiting();
    // Called from the library's own unload notification when the process
    // exits; queries from DLLs notified later see it.
    static void NoteProcessExit() { process_exit_noted_.store(true, std::memory_order_relaxed); }

private:
    // A thread's own block of thread data, one load from the segment register
    // that points at it: the same address for the thread's whole life, and no
    // other live thread's.
    using ThreadId = const void*;
#ifdef _WIN32
    static ThreadId CurrentThread() { return NtCurrentTeb(); }
#else
    static ThreadId CurrentThread() { return __builtin_thread_pointer(); }
#endif
    static constexpr ThreadId NoThread = nullptr;

    // Sleeps until this query's turn; false, at once, when the process exits.
    bool WaitForTurn() const;
    static void WakeSleepers();

    // Unsigned, so both wrap together; only equality is asked.
    static std::atomic<unsigned> next_ticket_;
    static std::atomic<unsigned> now_serving_;
    static std::atomic<unsigned> sleepers_;
    static std::atomic<ThreadId> owner_;
    static std::atomic<bool> process_exit_noted_;
#ifdef _WIN32
    static SRWLOCK guard_;
    static CONDITION_VARIABLE turn_passed_;
#else
    static std::mutex guard_;
    static std::condition_variable turn_passed_;
#endif

    unsigned ticket_ = 0;
    Turn turn_ = Turn::Own;
};
