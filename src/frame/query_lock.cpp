#include "frame/query_lock.h"

unsigned QueryLock::next_ticket_;
unsigned QueryLock::now_serving_;

#ifdef _WIN32

SRWLOCK QueryLock::guard_ = SRWLOCK_INIT;
CONDITION_VARIABLE QueryLock::turn_passed_ = CONDITION_VARIABLE_INIT;

QueryLock::QueryLock() {
    AcquireSRWLockExclusive(&guard_);
    const unsigned ticket = next_ticket_++;
    while (ticket != now_serving_) SleepConditionVariableSRW(&turn_passed_, &guard_, INFINITE, 0);
    ReleaseSRWLockExclusive(&guard_);
}

QueryLock::~QueryLock() {
    AcquireSRWLockExclusive(&guard_);
    ++now_serving_;
    ReleaseSRWLockExclusive(&guard_);
    // One condition for every waiter: each wakes and checks its own number.
    WakeAllConditionVariable(&turn_passed_);
}

#else

std::mutex QueryLock::guard_;
std::condition_variable QueryLock::turn_passed_;

QueryLock::QueryLock() {
    std::unique_lock<std::mutex> hold(guard_);
    const unsigned ticket = next_ticket_++;
    turn_passed_.wait(hold, [ticket] { return ticket == now_serving_; });
}

QueryLock::~QueryLock() {
    {
        std::lock_guard<std::mutex> hold(guard_);
        ++now_serving_;
    }
    turn_passed_.notify_all();
}

#endif
