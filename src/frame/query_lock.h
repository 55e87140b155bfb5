#pragma once
// Serialises extension queries, and with them the pass and SetErrorText,
// serving them in the order they arrive: a query waits for at most the
// passes of the queries already waiting, never for an unbounded run of later
// ones. The system's own locks make no such promise (a thread waiting for a
// slim reader/writer lock that others take again and again can wait for tens
// of seconds), and a query made from a load notification holds the loader
// lock all the while.
//
// A ticket lock: a short guard hands out numbers and the holder's release
// wakes the waiters to see whose turn it is. The guard is held only to take
// a number or pass the turn on, never across a pass, so its own lack of
// fairness costs nothing. Forwarders never take the lock. Every part is
// constant-initialised, so it needs no code at load and adds no DLL
// dependency, and none of it can wait for the loader lock.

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
    QueryLock();
    ~QueryLock();
    QueryLock(const QueryLock&) = delete;
    QueryLock& operator=(const QueryLock&) = delete;

private:
    // Unsigned, so both wrap together; only equality is asked.
    static unsigned next_ticket_;
    static unsigned now_serving_;
#ifdef _WIN32
    static SRWLOCK guard_;
    static CONDITION_VARIABLE turn_passed_;
#else
    static std::mutex guard_;
    static std::condition_variable turn_passed_;
#endif
};
