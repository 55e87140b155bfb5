#include "platform/stack_guard.h"

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

namespace {

// What Windows reports for a failed stack cookie check.
constexpr UINT StackBufferOverrun = 0xC0000409;

// Until the seed, a constant: checks made before it still pass.
constexpr std::uintptr_t UnseededGuard = static_cast<std::uintptr_t>(0x2B992DDFA23249D6ull);

}  // namespace

extern "C" {

// Every checked function copies it below its locals on entry and compares
// the copy on return.
std::uintptr_t __stack_chk_guard = UnseededGuard;

// The stack is not to be trusted any more: no unwinding, no handlers, no
// unload notifications; the process ends at once.
[[noreturn]] BRISEL_NO_STACK_PROTECTOR void __stack_chk_fail(void) {
    TerminateProcess(GetCurrentProcess(), StackBufferOverrun);
    __builtin_unreachable();
}

}  // extern "C"

void SeedStackGuard() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    std::uint64_t seed = (std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) ^
                         static_cast<std::uint64_t>(counter.QuadPart) ^
                         (std::uint64_t{GetCurrentProcessId()} << 32 | GetCurrentThreadId()) ^
                         GetTickCount64() ^ reinterpret_cast<std::uintptr_t>(&now);
    // Every bit of the guard from every bit of the inputs.
    seed ^= seed >> 30;
    seed *= 0xBF58476D1CE4E5B9ull;
    seed ^= seed >> 27;
    seed *= 0x94D049BB133111EBull;
    seed ^= seed >> 31;
    // A zero low byte, the first in memory: an overrun by a string copy stops
    // at it and cannot write the guard back, nor can a string read show it.
    std::uintptr_t guard = static_cast<std::uintptr_t>(seed) & ~std::uintptr_t{0xFF};
    if (guard == 0) guard = UnseededGuard;
    __stack_chk_guard = guard;
}
