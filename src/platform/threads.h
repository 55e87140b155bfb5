#pragma once
// What the query lock needs to know of threads, and how its waiters sleep:
// who the calling thread is, whether the thread that has an id now is the one
// that had it, a bell that one thread sleeps on and another rings, and a
// clock. On Windows from documented kernel32 calls (src/platform/threads_windows.cpp);
// the host build's scripted driver defines them, so that its tests decide
// which threads live and when time passes.

#include <atomic>
#include <cstdint>

namespace threads {

// A thread's id (never 0) is unique among the threads that live, but a new
// thread may get the id of one that has ended. Its birth, the time the system
// says it was created (folded into a word on 32-bit Windows), tells the two
// apart; 0 where it cannot be told.
struct Identity {
    std::uint32_t id;
    std::uintptr_t birth;
};

// The calling thread: a system call at a thread's first question only.
Identity Current() noexcept;

// What the system tells of the thread that has `id` now. `gone`: certainly no
// thread of this process has it, so the one that had it has ended. Otherwise
// `birth` is the birth of the thread that has it, or 0 when that cannot be
// told (nor whether any thread has it).
struct Presence {
    bool gone;
    std::uintptr_t birth;
};
Presence PresenceOf(std::uint32_t id) noexcept;

// What one thread sleeps on until another rings it. Constant-initialised; its
// system object (an event on Windows) is made by the first sleeper, before it
// lets any ringer know that it sleeps, and holds no memory of the sleeper's:
// a sleeper that is killed leaves nothing behind that a ringer could trip on.
class Bell {
public:
    constexpr Bell() = default;
    Bell(const Bell&) = delete;
    Bell& operator=(const Bell&) = delete;

    // Makes the system object, where there is none yet. Where the system
    // gives none, sleeps look again every millisecond.
    void Prepare() noexcept;
    // Until the bell rings or `milliseconds` pass. A ring while no one sleeps
    // ends the next sleep at once; a sleep may also end early for no reason.
    void Sleep(std::uint32_t milliseconds) noexcept;
    void Ring() noexcept;
    // Gives the object back, when no thread can reach the bell any more.
    void Close() noexcept;

private:
    std::atomic<std::uintptr_t> object_{0};
};

// A sleep that nothing cuts short.
void SleepFor(std::uint32_t milliseconds) noexcept;

// A clock that never goes back, in milliseconds.
std::uint64_t Milliseconds() noexcept;

// Called as the library loads and as FreeLibrary unloads it, with the loader
// lock held: where the calling thread keeps its birth.
void Load() noexcept;
void Unload() noexcept;

}  // namespace threads
