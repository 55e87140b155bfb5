// The query lock's thread layer on Windows (src/platform/threads_windows.cpp,
// compiled into this program): what it tells of live threads, ended ones and
// killed ones, and its sleep that another thread's wake cuts short. Under Wine
// and from Windows 8 on, the sleep is the system's own, so it also lasts as
// long as asked when nothing wakes it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "platform/threads.h"

namespace {

double Seconds(LONGLONG ticks) {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(ticks) / static_cast<double>(frequency.QuadPart);
}

LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// A thread that reports its own block, then waits until told to return.
struct Reporter {
    std::atomic<const void*> block{nullptr};
    HANDLE go_on = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE thread = nullptr;
    DWORD id = 0;

    Reporter() { thread = CreateThread(nullptr, 0, &Run, this, 0, &id); }
    ~Reporter() {
        SetEvent(go_on);
        if (thread) {
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
        }
        CloseHandle(go_on);
    }
    bool AwaitBlock() const {
        for (int waited = 0; !block.load() && waited < 30000; waited += 5) Sleep(5);
        return block.load() != nullptr;
    }

    static DWORD WINAPI Run(void* self) {
        auto& reporter = *static_cast<Reporter*>(self);
        reporter.block = NtCurrentTeb();
        WaitForSingleObject(reporter.go_on, INFINITE);
        return 0;
    }
};

}  // namespace

TEST(ThreadLayer, TheCallingThreadIsItsIdAndBlock) {
    const threads::Identity self = threads::Current();
    EXPECT_EQ(self.id, GetCurrentThreadId());
    EXPECT_EQ(self.block, NtCurrentTeb());
    const threads::Presence presence = threads::PresenceOf(self.id);
    EXPECT_FALSE(presence.gone);
    EXPECT_EQ(presence.block, NtCurrentTeb());
}

TEST(ThreadLayer, ALiveThreadLivesWithItsOwnBlock) {
    Reporter reporter;
    ASSERT_NE(reporter.thread, nullptr);
    ASSERT_TRUE(reporter.AwaitBlock());
    const threads::Presence presence = threads::PresenceOf(reporter.id);
    EXPECT_FALSE(presence.gone);
    EXPECT_EQ(presence.block, reporter.block.load());
    EXPECT_NE(presence.block, NtCurrentTeb());
}

// Ended by returning, by TerminateThread, with a handle still open or not.
TEST(ThreadLayer, AnEndedThreadIsGone) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "returned");
        Reporter reporter;
        ASSERT_TRUE(reporter.AwaitBlock());
        if (kill) {
            ASSERT_TRUE(TerminateThread(reporter.thread, 1));
        } else {
            SetEvent(reporter.go_on);
        }
        ASSERT_EQ(WaitForSingleObject(reporter.thread, 30000), WAIT_OBJECT_0);
        EXPECT_TRUE(threads::PresenceOf(reporter.id).gone) << "with its handle open";
        CloseHandle(reporter.thread);
        reporter.thread = nullptr;
        // The id may belong to a new thread by now, but not to this one.
        const threads::Presence later = threads::PresenceOf(reporter.id);
        EXPECT_TRUE(later.gone || (later.block && later.block != reporter.block.load())) << "with no handle left";
    }
}

TEST(ThreadLayer, AnIdNoThreadHasIsGone) {
    // Far beyond the ids a system hands out.
    EXPECT_TRUE(threads::PresenceOf(0xfffffff1u).gone);
}

TEST(ThreadLayer, AWakeSentBeforeTheSleepEndsItAtOnce) {
    threads::WakeThread(GetCurrentThreadId());
    const LONGLONG before = Now();
    threads::SleepUntilWoken(60000);
    EXPECT_LT(Seconds(Now() - before), 30.0) << "the wake was lost";
}

TEST(ThreadLayer, AnotherThreadsWakeEndsTheSleep) {
    struct Sleeper {
        std::atomic<bool> asleep{false};
        std::atomic<double> slept{-1};
        static DWORD WINAPI Run(void* self) {
            auto& sleeper = *static_cast<Sleeper*>(self);
            const LONGLONG before = Now();
            sleeper.asleep = true;
            threads::SleepUntilWoken(60000);
            sleeper.slept = Seconds(Now() - before);
            return 0;
        }
    } sleeper;
    DWORD id = 0;
    const HANDLE thread = CreateThread(nullptr, 0, &Sleeper::Run, &sleeper, 0, &id);
    ASSERT_NE(thread, nullptr);
    while (!sleeper.asleep) Sleep(1);
    Sleep(100);
    threads::WakeThread(id);
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0) << "the wake did not end the sleep";
    CloseHandle(thread);
    std::printf("woken after %.0f ms\n", sleeper.slept.load() * 1000);
}

TEST(ThreadLayer, ASleepNobodyWakesLastsAsLongAsAsked) {
    const LONGLONG before = Now();
    threads::SleepUntilWoken(200);
    const double slept = Seconds(Now() - before);
    std::printf("asked for 200 ms, slept %.0f ms\n", slept * 1000);
    EXPECT_GE(slept, 0.15) << "the system's wake by thread id was not found: waiters poll";
}
