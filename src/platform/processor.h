#pragma once
// What the processor can do, where the code cannot assume it.

#include <cstdint>

#ifdef _WIN32
#  ifndef WIN32_LEAN_AND_MEAN
#    define WIN32_LEAN_AND_MEAN
#  endif
#  include <windows.h>
#endif

#if defined(__i386__) && !defined(__SSE2__)
// Whether the processor has SSE2, as Windows tells it from what it learnt at
// boot: no cpuid, which a virtual machine makes a slow trap.
inline bool ProcessorHasSse2() {
#  ifdef _WIN32
    return IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
#  else
    return __builtin_cpu_supports("sse2");
#  endif
}
#endif

// The processor's time-stamp counter: it orders events on any thread, costs
// no call and writes nothing that another processor reads, where a shared
// counter would move its cache line at every event.
inline std::uint64_t ProcessorTicks() { return __builtin_ia32_rdtsc(); }
