#include "frame/query_lock.h"

std::atomic<unsigned> QueryLock::next_ticket_;
std::atomic<unsigned> QueryLock::now_serving_;
std::atomic<unsigned> QueryLock::sleepers_;

// A sleeper counts itself and checks its turn with the guard held, and holds
// it until it sleeps; a release that saw it takes the guard before waking,
// so the wake cannot fall between the check and the sleep.
#ifdef _WIN32

SRWLOCK QueryLock::guard_ = SRWLOCK_INIT;
CONDITION_VARIABLE QueryLock::turn_passed_ = CONDITION_VARIABLE_INIT;

void QueryLock::WaitForTurn() const {
    AcquireSRWLockExclusive(&guard_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (now_serving_.load(std::memory_order_seq_cst) != ticket_) {
        SleepConditionVariableSRW(&turn_passed_, &guard_, INFINITE, 0);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&guard_);
}

void QueryLock::WakeSleepers() {
    AcquireSRWLockExclusive(&guard_);
    ReleaseSRWLockExclusive(&guard_);
    // One condition for every sleeper: each wakes and checks its own number.
    WakeAllConditionVariable(&turn_passed_);
}

#else

std::mutex QueryLock::guard_;
std::condition_variable QueryLock::turn_passed_;

void QueryLock::WaitForTurn() const {
    std::unique_lock<std::mutex> hold(guard_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    turn_passed_.wait(hold, [this] { return now_serving_.load(std::memory_order_seq_cst) == ticket_; });
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
}

void QueryLock::WakeSleepers() {
    { std::lock_guard<std::mutex> hold(guard_); }
    turn_passed_.notify_all();
}

#endif
