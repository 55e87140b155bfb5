// Threads as Windows tells of them: OpenThread and ntdll's thread query for
// whether a thread lives, ntdll's sleep and wake by thread id (Windows 8 on)
// for the waiters. The ntdll functions are looked up at the first wait, in
// ntdll's own export table: GetModuleHandle and GetProcAddress may take the
// loader lock (Wine's always do), which a query from a load notification holds
// while it waits behind the very thread that would look them up.
#ifdef _WIN32
#  include <atomic>

#  include "platform/text.h"
#  include "platform/threads.h"

extern "C" __declspec(dllimport) BOOLEAN NTAPI RtlDllShutdownInProgress(void);

namespace threads {
namespace {

using WaitForAlertFn = LONG(NTAPI*)(void* address, const LARGE_INTEGER* timeout);
using AlertFn = LONG(NTAPI*)(HANDLE thread_id);
using QueryThreadFn = LONG(NTAPI*)(HANDLE thread, ULONG info_class, void* info, ULONG size, ULONG* written);

// NtQueryInformationThread's class 0, ThreadBasicInformation.
struct BasicThreadInformation {
    LONG exit_status;
    void* teb;
    HANDLE process_id;
    HANDLE thread_id;
    ULONG_PTR affinity;
    LONG priority;
    LONG base_priority;
};
constexpr ULONG ThreadBasicInformation = 0;

std::atomic<bool> looked_up{false};
std::atomic<WaitForAlertFn> wait_for_alert{nullptr};
std::atomic<AlertFn> alert{nullptr};
std::atomic<QueryThreadFn> query_thread{nullptr};
// Whether the query reports the block a thread sees as its own (NtCurrentTeb):
// asked of the calling thread once, so that a system that reports another
// address (a 64-bit one to 32-bit code, say) never has its live threads taken
// for new ones.
std::atomic<bool> blocks_agree{false};

// The export `name` of the image at `base`, read from its export table; null
// for a name it lacks or forwards.
const void* ExportOf(const unsigned char* base, const char* name) {
    const auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return nullptr;
    const auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return nullptr;
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (directory.VirtualAddress == 0 || directory.Size == 0) return nullptr;
    const auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    const auto names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    const auto ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
    const auto functions = reinterpret_cast<const DWORD*>(base + exports->AddressOfFunctions);
    // The names are sorted in byte order, as the loader's own search needs.
    DWORD low = 0, high = exports->NumberOfNames;
    while (low < high) {
        const DWORD middle = low + (high - low) / 2;
        const int order = text::Compare(reinterpret_cast<const char*>(base + names[middle]), name);
        if (order < 0) {
            low = middle + 1;
        } else if (order > 0) {
            high = middle;
        } else {
            if (ordinals[middle] >= exports->NumberOfFunctions) return nullptr;
            const DWORD address = functions[ordinals[middle]];
            // An address inside the export table is a forwarder's text.
            if (address >= directory.VirtualAddress && address - directory.VirtualAddress < directory.Size) {
                return nullptr;
            }
            return base + address;
        }
    }
    return nullptr;
}

template <class Fn>
void Find(const unsigned char* base, const char* name, std::atomic<Fn>& into) {
    into.store(reinterpret_cast<Fn>(const_cast<void*>(ExportOf(base, name))), std::memory_order_relaxed);
}

// Any thread may do it, as often as threads race to; each finds the same.
void LookUp() {
    if (looked_up.load(std::memory_order_acquire)) return;
    MEMORY_BASIC_INFORMATION region;
    const auto in_ntdll = reinterpret_cast<const void*>(&RtlDllShutdownInProgress);
    if (VirtualQuery(in_ntdll, &region, sizeof region) == sizeof region && region.AllocationBase) {
        const auto base = static_cast<const unsigned char*>(region.AllocationBase);
        Find(base, "NtWaitForAlertByThreadId", wait_for_alert);
        Find(base, "NtAlertThreadByThreadId", alert);
        Find(base, "NtQueryInformationThread", query_thread);
    }
    if (const QueryThreadFn query = query_thread.load(std::memory_order_relaxed)) {
        BasicThreadInformation own;
        blocks_agree.store(query(GetCurrentThread(), ThreadBasicInformation, &own, sizeof own, nullptr) >= 0 &&
                               own.teb == NtCurrentTeb(),
                           std::memory_order_relaxed);
    }
    looked_up.store(true, std::memory_order_release);
}

// What a sleeping thread names as the address it waits on; only debuggers read it.
char wait_point;

}  // namespace

Presence PresenceOf(std::uint32_t id) noexcept {
    LookUp();
    const HANDLE thread = OpenThread(SYNCHRONIZE | THREAD_QUERY_LIMITED_INFORMATION, FALSE, id);
    // No thread has the id. Any other refusal (a thread of another user's
    // process now has it, or this thread impersonates one who may not ask)
    // tells nothing.
    if (!thread) return {GetLastError() == ERROR_INVALID_PARAMETER, nullptr};
    Presence presence{false, nullptr};
    // Ended, though a handle keeps its object.
    if (WaitForSingleObject(thread, 0) == WAIT_OBJECT_0) {
        presence.gone = true;
    } else {
        const DWORD process = GetProcessIdOfThread(thread);
        if (process != 0 && process != GetCurrentProcessId()) {
            presence.gone = true;
        } else if (blocks_agree.load(std::memory_order_relaxed)) {
            BasicThreadInformation info;
            const QueryThreadFn query = query_thread.load(std::memory_order_relaxed);
            if (query(thread, ThreadBasicInformation, &info, sizeof info, nullptr) >= 0) presence.block = info.teb;
        }
    }
    CloseHandle(thread);
    return presence;
}

void SleepUntilWoken(std::uint32_t milliseconds) noexcept {
    LookUp();
    if (const WaitForAlertFn wait = wait_for_alert.load(std::memory_order_relaxed)) {
        LARGE_INTEGER timeout;
        timeout.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000;  // relative, in 100 ns
        wait(&wait_point, &timeout);
    } else {
        // Before Windows 8 nothing wakes a thread by its id: waiters look
        // again every millisecond, which costs a wait that much.
        Sleep(1);
    }
}

void WakeThread(std::uint32_t id) noexcept {
    LookUp();
    if (const AlertFn wake = alert.load(std::memory_order_relaxed)) {
        wake(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(id)));
    }
}

std::uint64_t Milliseconds() noexcept { return GetTickCount64(); }

}  // namespace threads
#endif
