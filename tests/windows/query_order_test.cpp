// Queries under load: while three threads query in a loop, each under its
// own context, a fourth thread's queries, and one made from a DLL's load
// notification with the loader lock held, wait their turn of a few passes
// and are not overtaken again and again.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

#include "brisel.h"
#include "gl_window.h"
#include "loaded_dll.h"

namespace {

// A pass takes the same time in every thread, since only one runs at a
// time. In turn, a query waits for at most the passes of the three busy
// threads and then runs its own; the bound leaves room for a noisy machine
// on top of those four.
constexpr int kBusyThreads = 3;
constexpr double kPassesAllowed = 50;
constexpr int kTimedQueries = 100;
constexpr int kTimedLoads = 5;

double TicksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
}

double Seconds(LONGLONG ticks) { return static_cast<double>(ticks) / TicksPerSecond(); }

LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// Seconds one query of `name` takes on the calling thread.
double TimedQuery(const char* name) {
    const LONGLONG before = Now();
    glExtensionSupported(name);
    return Seconds(Now() - before);
}

// Threads that each make a context current and query until told to stop,
// or for two minutes at most, so that a starved query still ends the test.
class BusyThreads {
public:
    BusyThreads() {
        for (Busy& busy : threads_) {
            busy.stop = &stop_;
            busy.handle = CreateThread(nullptr, 0, &Busy::Run, &busy, 0, nullptr);
        }
    }
    ~BusyThreads() { Stop(); }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

    bool Started() const {
        return std::all_of(std::begin(threads_), std::end(threads_), [](const Busy& b) { return b.handle; });
    }
    // Whether every thread has made a few queries by now.
    bool AllQuerying() const {
        return std::all_of(std::begin(threads_), std::end(threads_), [](const Busy& b) { return b.queries > 2; });
    }
    bool AnyFailed() const {
        return std::any_of(std::begin(threads_), std::end(threads_), [](const Busy& b) { return b.failed.load(); });
    }
    void Stop() {
        stop_ = true;
        for (Busy& busy : threads_) {
            if (!busy.handle) continue;
            WaitForSingleObject(busy.handle, INFINITE);
            CloseHandle(busy.handle);
            busy.handle = nullptr;
        }
    }

private:
    struct Busy {
        std::atomic<bool>* stop = nullptr;
        std::atomic<int> queries{0};
        std::atomic<bool> failed{false};
        HANDLE handle = nullptr;

        static DWORD WINAPI Run(void* self) {
            auto& busy = *static_cast<Busy*>(self);
            GlWindow window;
            if (!window.ok()) {
                busy.failed = true;
                return 1;
            }
            const LONGLONG give_up = Now() + static_cast<LONGLONG>(120 * TicksPerSecond());
            while (!busy.stop->load() && Now() < give_up) {
                if (!glExtensionSupported("GL_ARB_multitexture")) busy.failed = true;
                ++busy.queries;
            }
            return 0;
        }
    };

    std::atomic<bool> stop_{false};
    Busy threads_[kBusyThreads];
};

}  // namespace

TEST(QueryOrder, QueriesUnderLoadWaitOnlyAFewPasses) {
    GlWindow window;
    ASSERT_GL_WINDOW(window);
    ASSERT_TRUE(glExtensionSupported("GL_ARB_multitexture"));
    // Every pass looks up the entries the driver lacks again; that is what
    // a query costs from now on.
    std::vector<double> alone;
    for (int i = 0; i < 21; ++i) alone.push_back(TimedQuery("GL_ARB_multitexture"));
    std::sort(alone.begin(), alone.end());
    const double pass = alone[alone.size() / 2];
    const double bound = kPassesAllowed * pass;

    BusyThreads busy;
    ASSERT_TRUE(busy.Started());
    for (int waited = 0; !busy.AllQuerying() && waited < 30000; waited += 10) Sleep(10);
    ASSERT_TRUE(busy.AllQuerying()) << "the busy threads did not all get to query";

    std::vector<double> waits;
    for (int i = 0; i < kTimedQueries; ++i) waits.push_back(TimedQuery("GL_ARB_multitexture"));
    // Each load runs the DLL's notification again, and its query with it.
    std::vector<double> in_dll_main;
    bool dll_main_answers = true;
    for (int i = 0; i < kTimedLoads; ++i) {
        const LoadedDll loaded("brisel_dllmain_query.dll");
        if (!loaded.ok()) break;
        const auto result = loaded.Get<bool (*)(LONGLONG*)>("DllMainQueryResult");
        LONGLONG ticks = -1;
        dll_main_answers = dll_main_answers && result && result(&ticks) && ticks >= 0;
        in_dll_main.push_back(Seconds(ticks));
    }
    const bool all_were_busy = busy.AllQuerying();
    busy.Stop();
    ASSERT_TRUE(all_were_busy);
    EXPECT_FALSE(busy.AnyFailed()) << "a busy thread had no context or a wrong answer";
    ASSERT_EQ(in_dll_main.size(), static_cast<std::size_t>(kTimedLoads))
        << "LoadLibrary(brisel_dllmain_query.dll) failed, GetLastError " << GetLastError();
    EXPECT_TRUE(dll_main_answers) << "the query from DllMain did not run or answered false";

    std::sort(waits.begin(), waits.end());
    const double longest = waits.back();
    const double longest_in_dll_main = *std::max_element(in_dll_main.begin(), in_dll_main.end());
    std::printf("query alone %.0f us; under load, of %d queries: median %.1f passes, longest %.1f passes; "
                "longest of %d from DllMain %.1f passes\n",
                pass * 1e6, kTimedQueries, waits[waits.size() / 2] / pass, longest / pass, kTimedLoads,
                longest_in_dll_main / pass);
    EXPECT_LE(longest, bound);
    EXPECT_LE(longest_in_dll_main, bound);
}
