/*
 * Stands in for the platform's threads, bells and clock with one process-wide script under a
 * single mutex. The threads functions at the end are what the lock calls; the scripted functions
 * let a test change or read the same state. A thread registers itself the first time its identity
 * is asked for. Every sleeper and every awaiting test waits on one condition variable, so a change
 * that either may wait for must notify all of them.
 */
#include "scripted_threads.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

namespace scripted {
namespace {

// Every id a process gives out, with what the script knows of its thread.
constexpr std::uint32_t kIds = 1u << 16;

struct Thread {
    std::uintptr_t birth = 0;
    bool live = false;
    bool reported_ended = false;
    bool end_in_next_sleep = false;
};

// No allocation: a test that counts the library's allocations sees none of
// these.
struct ThreadScript {
    // Guards every member below, and must be held while a reference from Of is in use.
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t clock = 0;
    std::uint32_t last_id = 0;
    std::uintptr_t last_birth = 0;
    Thread threads[kIds];
    std::size_t sleepers = 0;
    std::size_t presence_questions = 0;

    // Valid ids run from 1 to 65535; slot 0 stays unused because 0 means not yet registered.
    Thread& Of(std::uint32_t id) {
        if (id == 0 || id >= kIds) {
            std::fprintf(stderr, "scripted threads: no room for thread id %u\n", static_cast<unsigned>(id));
            std::abort();
        }
        return threads[id];
    }
};

// Never destroyed: a parked thread, or one a failed test left asleep, may
// outlive the exit's destructors.
ThreadScript& Script() {
    alignas(ThreadScript) static unsigned char storage[sizeof(ThreadScript)];
    // Only the pointer is a static object, so no destructor is registered for the script; its
    // initialisation runs once even if threads race here.
    static ThreadScript* const script = new (storage) ThreadScript;
    return *script;
}

// The calling thread's identity from its first question on; it counts as
// ended when the thread returns.
struct Registration {
    threads::Identity identity{0, 0};

    const threads::Identity& Get() {
        if (identity.id == 0) {
            ThreadScript& script = Script();
            std::lock_guard<std::mutex> hold(script.mutex);
            identity = {++script.last_id, ++script.last_birth};
            // Overwrites the whole slot, so both flags start out false.
            script.Of(identity.id) = {identity.birth, true};
        }
        return identity;
    }
    ~Registration() {
        if (identity.id == 0) return;
        ThreadScript& script = Script();
        std::lock_guard<std::mutex> hold(script.mutex);
        Thread& thread = script.Of(identity.id);
        // Another thread may have taken this id through TakeIdentity. If this one was {1, 1} and
        // the slot now holds birth 5, its return must not end the newcomer.
        if (thread.birth == identity.birth) thread.live = false;
        script.changed.notify_all();
    }
};
thread_local Registration registration;

[[noreturn]] void Park() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

// With the script's lock held.
void EndLocked(ThreadScript& script, std::uint32_t id) {
    script.Of(id).live = false;
    script.changed.notify_all();
}

// A sleep in the lock's wait, until `rung` (if any) is set or the clock
// passes `milliseconds` from now.
void SleepInTheWait(std::atomic<std::uintptr_t>* rung, std::uint32_t milliseconds) {
    // Asked before locking: a first question locks the same mutex, which is not recursive.
    const std::uint32_t id = ThreadIdentity().id;
    ThreadScript& script = Script();
    std::unique_lock<std::mutex> hold(script.mutex);
    if (script.Of(id).end_in_next_sleep) {
        EndLocked(script, id);
        // A parked thread never unwinds, so a lock still held here would block the script for
        // good.
        hold.unlock();
        Park();
    }
    // At clock 100 a sleep of 50 ends once the clock reaches 150; a sleep of 0 returns at once.
    const std::uint64_t end = script.clock + milliseconds;
    ++script.sleepers;
    script.changed.notify_all();
    // The condition is tested before the first wait, so a ring that came before the sleep ends it
    // immediately.
    script.changed.wait(hold, [&] { return (rung && rung->load() != 0) || script.clock >= end; });
    if (rung) rung->store(0);
    --script.sleepers;
    script.changed.notify_all();
}

// Tests `done` under the script's lock at each notification and once more at the timeout, and
// returns its last answer.
template <class Done>
bool Await(Done done) {
    ThreadScript& script = Script();
    std::unique_lock<std::mutex> hold(script.mutex);
    return script.changed.wait_for(hold, std::chrono::seconds(30), [&] { return done(script); });
}

}  // namespace

threads::Identity ThreadIdentity() { return registration.Get(); }

void EndThisThread() {
    const std::uint32_t id = ThreadIdentity().id;
    {
        ThreadScript& script = Script();
        std::lock_guard<std::mutex> hold(script.mutex);
        EndLocked(script, id);
    }
    Park();
}

void EndThisThreadInItsNextSleep() {
    const std::uint32_t id = ThreadIdentity().id;
    ThreadScript& script = Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    script.Of(id).end_in_next_sleep = true;
}

void TakeIdentity(threads::Identity identity) {
    const std::uint32_t own = ThreadIdentity().id;
    ThreadScript& script = Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    script.Of(own).live = false;
    // Written after the thread's own slot is ended, so taking a new birth under its own id still
    // leaves it live.
    script.Of(identity.id) = {identity.birth, true};
    registration.identity = identity;
}

void ReportEnded(std::uint32_t id) {
    ThreadScript& script = Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    // Leaves `live` alone: PresenceOf then answers ended while Ended still returns false.
    script.Of(id).reported_ended = true;
}

bool Ended(std::uint32_t id) {
    ThreadScript& script = Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    return !script.Of(id).live;
}

void AdvanceClock(std::uint64_t milliseconds) {
    ThreadScript& script = Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    script.clock += milliseconds;
    script.changed.notify_all();
}

std::size_t Sleepers() {
    ThreadScript& script = Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    return script.sleepers;
}

std::size_t PresenceQuestions() {
    ThreadScript& script = Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    return script.presence_questions;
}

bool AwaitSleepers(std::size_t count) {
    return Await([count](const ThreadScript& script) { return script.sleepers >= count; });
}

bool AwaitPresenceQuestions(std::size_t count) {
    return Await([count](const ThreadScript& script) { return script.presence_questions >= count; });
}

}  // namespace scripted

namespace threads {

Identity Current() noexcept { return scripted::ThreadIdentity(); }

Presence PresenceOf(std::uint32_t id) noexcept {
    scripted::ThreadScript& script = scripted::Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    ++script.presence_questions;
    script.changed.notify_all();
    const scripted::Thread& thread = script.Of(id);
    // An id never given out also answers ended, since its slot starts with `live` false.
    if (!thread.live || thread.reported_ended) return {true, 0};
    return {false, thread.birth};
}

// A bell's word is whether it has rung since its last sleep.
void Bell::Prepare() noexcept {}

void Bell::Sleep(std::uint32_t milliseconds) noexcept { scripted::SleepInTheWait(&object_, milliseconds); }

void Bell::Ring() noexcept {
    scripted::ThreadScript& script = scripted::Script();
    // Held across the store so that the ring cannot fall between a sleeper's test of its condition
    // and its wait, where the notification would be lost.
    std::lock_guard<std::mutex> hold(script.mutex);
    object_.store(1);
    script.changed.notify_all();
}

void Bell::Close() noexcept { object_.store(0); }

// With no bell to ring, only AdvanceClock can end this sleep.
void SleepFor(std::uint32_t milliseconds) noexcept { scripted::SleepInTheWait(nullptr, milliseconds); }

std::uint64_t Milliseconds() noexcept {
    scripted::ThreadScript& script = scripted::Script();
    std::lock_guard<std::mutex> hold(script.mutex);
    return script.clock;
}

void Load() noexcept {}
void Unload() noexcept {}

}  // namespace threads
