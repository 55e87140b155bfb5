// Loading, querying and unloading Brisel.dll again and again leaves the
// process no bigger than doing the same with a DLL that does no work.
// This program does not link the import library, so FreeLibrary really
// takes the library out of the process.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "gl_window.h"
#include "loaded_dll.h"

namespace {

// Bytes of private memory committed in the process: what it has taken from
// the system and not given back.
long long CommittedBytes() {
    long long committed = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* address = nullptr;
    while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
            committed += static_cast<long long>(region.RegionSize);
        }
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= address) break;
        address = next;
    }
    return committed;
}

using QueryFn = bool(__cdecl*)(const char*);

// One cycle: load, make the context current, query, release it, unload.
bool Cycle(const char* dll, const GlWindow& window) {
    LoadedDll loaded(dll);
    if (!loaded.ok()) return false;
    const auto query = loaded.Get<QueryFn>("glExtensionSupported");
    const bool ran = query && window.MakeCurrent();
    if (ran) query("GL_ARB_multitexture");
    wglMakeCurrent(nullptr, nullptr);
    loaded.Unload();
    return ran && !GetModuleHandleA(dll);
}

// Growth in bytes from after the first `settle` cycles to after the last.
long long GrowthOver(const char* dll, const GlWindow& window, int cycles, int settle) {
    long long settled = 0;
    for (int i = 0; i < cycles; ++i) {
        if (!Cycle(dll, window)) {
            ADD_FAILURE() << "cycle " << i << " of " << dll << " failed, GetLastError " << GetLastError();
            return 0;
        }
        if (i + 1 == settle) settled = CommittedBytes();
    }
    return CommittedBytes() - settled;
}

// Enough cycles that tens of bytes a cycle add up past one heap page; more
// through BRISEL_RELOAD_CYCLES for a long run.
int Cycles() {
    const char* wanted = std::getenv("BRISEL_RELOAD_CYCLES");
    return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 200;
}

}  // namespace

TEST(ReloadGrowth, NoMoreThanADllThatDoesNothing) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    const int cycles = Cycles();
    constexpr int kSettle = 10;
    const long long control = GrowthOver("brisel_control.dll", window, cycles, kSettle);
    const long long brisel = GrowthOver("Brisel.dll", window, cycles, kSettle);
    const int measured = cycles - kSettle;
    std::printf("committed memory growth over %d cycles: Brisel.dll %lld bytes (%.0f a cycle), "
                "control DLL %lld bytes (%.0f a cycle)\n",
                measured, brisel, static_cast<double>(brisel) / measured, control,
                static_cast<double>(control) / measured);
    EXPECT_LE(brisel, control);
}
