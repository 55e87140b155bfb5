#pragma once
// What the query lock needs to know of threads, and how its waiters sleep:
// who the calling thread is, whether the thread that has an id lives, a
// sleep that another thread can cut short, and a clock. On Windows from
// kernel32 and ntdll (src/platform/threads_windows.cpp); the host build's
// scripted driver defines them, so that its tests decide which threads live
// and when time passes.

#include <cstdint>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#endif

namespace threads {

// A thread's id (never 0) is unique among the threads that live, but a new
// thread may get the id of one that has ended. Its block (of thread data) is
// the same for its whole life, and no other live thread's; a new thread may
// be given an ended one's too, but seldom both the id and the block.
struct Identity {
    std::uint32_t id;
    const void* block;
};

// The calling thread: no system call.
#ifdef _WIN32
inline Identity Current() noexcept { return {GetCurrentThreadId(), NtCurrentTeb()}; }
#else
Identity Current() noexcept;
#endif

// What the system tells of the thread that has `id` now. `gone`: certainly no
// thread of this process has it, so the one that had it has ended. Otherwise
// `block` is the block of the thread that has it, or null when that cannot be
// told (nor whether any thread has it).
struct Presence {
    bool gone;
    const void* block;
};
Presence PresenceOf(std::uint32_t id) noexcept;

// Sleeps until WakeThread names the calling thread or `milliseconds` pass.
// A wake sent before the sleep ends the next one at once; a sleep may also
// end early for no reason.
void SleepUntilWoken(std::uint32_t milliseconds) noexcept;
void WakeThread(std::uint32_t id) noexcept;

// A clock that never goes back, in milliseconds.
std::uint64_t Milliseconds() noexcept;

}  // namespace threads
