// Threads as Windows tells of them, through documented kernel32 calls alone
// (Windows Vista and later): OpenThread, WaitForSingleObject,
// GetProcessIdOfThread and GetThreadTimes for whether the thread that has an
// id lives and since when, a thread-local slot for the calling thread's own
// birth, and an auto-reset event for each bell.
//
// Not WaitOnAddress: a sleeper there links a record on its own stack into a
// list that every such wait of the process hashes into, and one killed with
// TerminateThread leaves it linked: the list goes on pointing into a dead
// thread's stack, and the next wake of that address goes to the dead sleeper
// rather than to a live one (so under Wine 8). It also lives outside
// kernel32, from Windows 8 on. A kernel object's waiters are the system's to
// forget, on every version.
#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>

#  include "platform/threads.h"

namespace threads {
namespace {

// The slot that keeps each thread's birth, from the library's load on. Only
// the first 64 slots live in the thread's own block: a higher one is taken
// from the heap at a thread's first write, under the heap's lock, which a
// killed thread may hold for good. Without a slot a thread's birth is not
// known (0), and an ended thread's id that a new thread has got is taken for
// the ended thread until the new one ends too.
std::atomic<DWORD> birth_slot{TLS_OUT_OF_INDEXES};

std::uintptr_t BirthFrom(const FILETIME& created) {
    std::uint64_t time = (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    if (sizeof(std::uintptr_t) < sizeof time) time ^= time >> 32;
    const auto birth = static_cast<std::uintptr_t>(time);
    return birth ? birth : 1;
}

std::uintptr_t BirthOf(HANDLE thread) {
    FILETIME created, exited, kernel, user;
    if (!GetThreadTimes(thread, &created, &exited, &kernel, &user)) return 0;
    return BirthFrom(created);
}

}  // namespace

Identity Current() noexcept {
    const DWORD id = GetCurrentThreadId();
    const DWORD slot = birth_slot.load(std::memory_order_relaxed);
    if (slot == TLS_OUT_OF_INDEXES) return {id, 0};
    // TlsGetValue clears the thread's last error: the caller's is kept.
    const DWORD error = GetLastError();
    auto birth = reinterpret_cast<std::uintptr_t>(TlsGetValue(slot));
    if (birth == 0) {
        birth = BirthOf(GetCurrentThread());
        if (birth) TlsSetValue(slot, reinterpret_cast<void*>(birth));
    }
    SetLastError(error);
    return {id, birth};
}

Presence PresenceOf(std::uint32_t id) noexcept {
    const HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    // No thread has the id. Any other refusal (a thread of another user's
    // process now has it, or this thread impersonates one who may not ask)
    // tells nothing.
    if (!thread) return {GetLastError() == ERROR_INVALID_PARAMETER, 0};
    Presence presence{false, 0};
    // Ended, though a handle keeps its object.
    if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) {
        presence.gone = true;
    } else {
        const DWORD process = GetProcessIdOfThread(thread);
        if (process != 0 && process != GetCurrentProcessId()) {
            presence.gone = true;
        } else {
            presence.birth = BirthOf(thread);
        }
    }
    CloseHandle(thread);
    return presence;
}

void Bell::Prepare() noexcept {
    if (object_.load(std::memory_order_acquire)) return;
    const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event) return;
    std::uintptr_t none = 0;
    if (!object_.compare_exchange_strong(none, reinterpret_cast<std::uintptr_t>(event), std::memory_order_acq_rel)) {
        CloseHandle(event);
    }
}

void Bell::Sleep(std::uint32_t milliseconds) noexcept {
    if (const auto event = reinterpret_cast<HANDLE>(object_.load(std::memory_order_acquire))) {
        WaitForSingleObject(event, milliseconds);
    } else {
        ::Sleep(1);
    }
}

void Bell::Ring() noexcept {
    if (const auto event = reinterpret_cast<HANDLE>(object_.load(std::memory_order_acquire))) SetEvent(event);
}

void Bell::Close() noexcept {
    if (const auto event = reinterpret_cast<HANDLE>(object_.exchange(0, std::memory_order_acq_rel))) {
        CloseHandle(event);
    }
}

void SleepFor(std::uint32_t milliseconds) noexcept { ::Sleep(milliseconds); }

std::uint64_t Milliseconds() noexcept { return GetTickCount64(); }

void Load() noexcept {
    const DWORD slot = TlsAlloc();
    if (slot != TLS_OUT_OF_INDEXES && slot >= TLS_MINIMUM_AVAILABLE) {
        TlsFree(slot);
        return;
    }
    birth_slot.store(slot, std::memory_order_relaxed);
}

void Unload() noexcept {
    const DWORD slot = birth_slot.exchange(TLS_OUT_OF_INDEXES, std::memory_order_relaxed);
    if (slot != TLS_OUT_OF_INDEXES) TlsFree(slot);
}

}  // namespace threads
#endif
