// The query lock's thread layer on Windows (src/platform/threads_windows.cpp,
// compiled into this program): what it tells of live threads, ended ones and
// killed ones, and its bell, whose sleep another thread's ring cuts short,
// which lasts as long as asked when nothing rings it, and which a sleeper
// killed in it leaves as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "platform/threads.h"

namespace {

// What the library does as it loads.
const bool loaded = (threads::Load(), true);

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

// A thread that reports its own birth, then waits until told to return.
struct Reporter {
    std::atomic<std::uintptr_t> birth{0};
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
    bool AwaitBirth() const {
        for (int waited = 0; !birth.load() && waited < 30000; waited += 5) Sleep(5);
        return birth.load() != 0;
    }

    static DWORD WINAPI Run(void* self) {
        auto& reporter = *static_cast<Reporter*>(self);
        reporter.birth = threads::Current().birth;
        WaitForSingleObject(reporter.go_on, INFINITE);
        return 0;
    }
};

}  // namespace

TEST(ThreadLayer, TheCallingThreadIsItsIdAndBirth) {
    ASSERT_TRUE(loaded);
    const threads::Identity self = threads::Current();
    EXPECT_EQ(self.id, GetCurrentThreadId());
    EXPECT_NE(self.birth, 0u);
    EXPECT_EQ(threads::Current().birth, self.birth);
    const threads::Presence presence = threads::PresenceOf(self.id);
    EXPECT_FALSE(presence.gone);
    EXPECT_EQ(presence.birth, self.birth);
}

// Its first question, which asks the system, and later ones, which do not.
TEST(ThreadLayer, AskingWhoTheCallingThreadIsKeepsItsLastError) {
    struct Asker {
        DWORD error = 0;
        static DWORD WINAPI Run(void* self) {
            auto& asker = *static_cast<Asker*>(self);
            for (int question = 0; question < 2; ++question) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                threads::Current();
                asker.error = GetLastError();
                if (asker.error != ERROR_FILE_NOT_FOUND) break;
            }
            return 0;
        }
    } asker;
    const HANDLE thread = CreateThread(nullptr, 0, &Asker::Run, &asker, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_EQ(asker.error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ThreadLayer, ALiveThreadLivesWithItsOwnBirth) {
    Reporter reporter;
    ASSERT_NE(reporter.thread, nullptr);
    ASSERT_TRUE(reporter.AwaitBirth());
    const threads::Presence presence = threads::PresenceOf(reporter.id);
    EXPECT_FALSE(presence.gone);
    EXPECT_EQ(presence.birth, reporter.birth.load());
    EXPECT_NE(presence.birth, threads::Current().birth);
}

// Ended by returning, by TerminateThread, with a handle still open or not.
TEST(ThreadLayer, AnEndedThreadIsGone) {
    for (const bool kill : {false, true}) {
        SCOPED_TRACE(kill ? "killed" : "returned");
        Reporter reporter;
        ASSERT_TRUE(reporter.AwaitBirth());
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
        EXPECT_TRUE(later.gone || (later.birth && later.birth != reporter.birth.load())) << "with no handle left";
    }
}

TEST(ThreadLayer, AnIdNoThreadHasIsGone) {
    // Far beyond the ids a system hands out.
    EXPECT_TRUE(threads::PresenceOf(0xfffffff1u).gone);
}

// A bell's sleeper on a thread of its own: it says when it is about to sleep
// and how long it slept.
struct Sleeper {
    threads::Bell* bell;
    DWORD milliseconds;
    std::atomic<bool> asleep{false};
    std::atomic<double> slept{-1};
    static DWORD WINAPI Run(void* self) {
        auto& sleeper = *static_cast<Sleeper*>(self);
        const LONGLONG before = Now();
        sleeper.asleep = true;
        sleeper.bell->Sleep(sleeper.milliseconds);
        sleeper.slept = Seconds(Now() - before);
        return 0;
    }
};

TEST(ThreadLayer, ARingBeforeTheSleepEndsItAtOnce) {
    threads::Bell bell;
    bell.Prepare();
    bell.Ring();
    const LONGLONG before = Now();
    bell.Sleep(60000);
    EXPECT_LT(Seconds(Now() - before), 30.0) << "the ring was lost";
    bell.Close();
}

TEST(ThreadLayer, AnotherThreadsRingEndsTheSleep) {
    threads::Bell bell;
    bell.Prepare();
    Sleeper sleeper{&bell, 60000};
    const HANDLE thread = CreateThread(nullptr, 0, &Sleeper::Run, &sleeper, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!sleeper.asleep) Sleep(1);
    Sleep(100);
    bell.Ring();
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0) << "the ring did not end the sleep";
    CloseHandle(thread);
    std::printf("woken after %.0f ms\n", sleeper.slept.load() * 1000);
    bell.Close();
}

TEST(ThreadLayer, ASleepNobodyRingsLastsAsLongAsAsked) {
    threads::Bell bell;
    bell.Prepare();
    const LONGLONG before = Now();
    bell.Sleep(200);
    const double slept = Seconds(Now() - before);
    std::printf("asked for 200 ms, slept %.0f ms\n", slept * 1000);
    EXPECT_GE(slept, 0.15) << "the bell has no event: waiters poll";
    bell.Close();
}

// Killed while it sleeps on the bell: rung after, and slept on again by
// another thread, the bell behaves as before, and the process goes on.
TEST(ThreadLayer, ASleeperKilledOnTheBellLeavesItWhole) {
    threads::Bell bell;
    bell.Prepare();
    Sleeper killed{&bell, INFINITE};
    const HANDLE victim = CreateThread(nullptr, 0, &Sleeper::Run, &killed, 0, nullptr);
    ASSERT_NE(victim, nullptr);
    while (!killed.asleep) Sleep(1);
    Sleep(100);
    ASSERT_TRUE(TerminateThread(victim, 1));
    ASSERT_EQ(WaitForSingleObject(victim, 30000), WAIT_OBJECT_0);
    CloseHandle(victim);
    // Another thread's start and end between, as in a process that goes on.
    Reporter ends;
    ASSERT_TRUE(ends.AwaitBirth());
    SetEvent(ends.go_on);
    ASSERT_EQ(WaitForSingleObject(ends.thread, 30000), WAIT_OBJECT_0);
    bell.Ring();  // no one sleeps: the next sleep ends at once
    const LONGLONG before = Now();
    bell.Sleep(60000);
    EXPECT_LT(Seconds(Now() - before), 30.0) << "the ring was lost";
    Sleeper next{&bell, 60000};
    const HANDLE thread = CreateThread(nullptr, 0, &Sleeper::Run, &next, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!next.asleep) Sleep(1);
    Sleep(100);
    bell.Ring();
    ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0) << "the ring did not end the next sleep";
    CloseHandle(thread);
    bell.Close();
}
