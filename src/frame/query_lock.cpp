#include "frame/query_lock.h"

std::atomic<unsigned> QueryLock::next_ticket_;
std::atomic<unsigned> QueryLock::now_serving_;
std::atomic<unsigned> QueryLock::sleepers_;
std::atomic<QueryLock::ThreadId> QueryLock::owner_;
std::atomic<bool> QueryLock::process_exit_noted_;

// A sleeper counts itself and checks its turn with the guard held, and holds
// it until it sleeps; a release that saw it takes the guard before waking,
// so the wake cannot fall between the check and the sleep.
#ifdef _WIN32

// ntdll: true from the moment the exiting thread starts the unload
// notifications, after the process's other threads have been ended. The
// library's own notification comes later for DLLs loaded after it, and
// earlier for those loaded before it, so it cannot answer alone.
extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);

SRWLOCK QueryLock::guard_ = SRWLOCK_INIT;
CONDITION_VARIABLE QueryLock::turn_passed_ = CONDITION_VARIABLE_INIT;

bool QueryLock::ProcessExiting() {
    return process_exit_noted_.load(std::memory_order_relaxed) || RtlDllShutdownInProgress();
}

bool QueryLock::WaitForTurn() const {
    if (ProcessExiting()) return false;
    AcquireSRWLockExclusive(&guard_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    while (now_serving_.load(std::memory_order_seq_cst) != ticket_) {
        SleepConditionVariableSRW(&turn_passed_, &guard_, INFINITE, 0);
    }
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    ReleaseSRWLockExclusive(&guard_);
    return true;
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

// A Linux process ends its other threads only after the exit handlers, the
// library's destructors among them, have run: a wait there ends.
bool QueryLock::ProcessExiting() { return process_exit_noted_.load(std::memory_order_relaxed); }

bool QueryLock::WaitForTurn() const {
    if (ProcessExiting()) return false;
    std::unique_lock<std::mutex> hold(guard_);
    sleepers_.fetch_add(1, std::memory_order_seq_cst);
    turn_passed_.wait(hold, [this] { return now_serving_.load(std::memory_order_seq_cst) == ticket_; });
    sleepers_.fetch_sub(1, std::memory_order_relaxed);
    return true;
}

void QueryLock::WakeSleepers() {
    { std::lock_guard<std::mutex> hold(guard_); }
    turn_passed_.notify_all();
}

#endif
