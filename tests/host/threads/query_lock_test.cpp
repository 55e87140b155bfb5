// The query lock on its own (src/query/query_lock.cpp compiled into this
// program), over the scripted thread layer: threads that end holding the
// turn or waiting for it, a live holder that takes long, a holder the system
// wrongly reports ended, and new threads that get an ended one's id or birth.
// The lock's clock moves only when a test moves it, so nothing here waits for
// real time to pass.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "query/query_lock.h"
#include "scripted_threads.h"

namespace {

using Turn = QueryLock::Turn;

// A one-way signal between threads.
class Signal {
public:
    void Set() {
        std::lock_guard<std::mutex> hold(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    // False if not set within 30 s.
    bool Wait() {
        std::unique_lock<std::mutex> hold(mutex_);
        return changed_.wait_for(hold, std::chrono::seconds(30), [this] { return set_; });
    }
    bool IsSet() {
        std::lock_guard<std::mutex> hold(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

// Runs `run` on a thread of its own; Join tells whether it ended in time. A
// thread that did not is stuck in the lock: the program ends there.
class Querier {
public:
    template <class Run>
    explicit Querier(Run run) {
        auto finished = std::make_shared<std::promise<void>>();
        done_ = finished->get_future();
        std::thread([run, finished] {
            run();
            finished->set_value();
        }).detach();
    }
    void Join(const char* what) {
        if (done_.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return;
        std::fprintf(stderr, "%s did not end within 30 s: the lock hangs\n", what);
        std::fflush(nullptr);
        std::_Exit(1);
    }

private:
    std::future<void> done_;
};

// A thread that takes the lock and keeps it until told, then lets it go or
// ends where it stands.
class Holder {
public:
    enum class Then { Release, End };
    explicit Holder(Then then)
        : then_(then), querier_([this, then] {
              identity_ = scripted::ThreadIdentity();
              QueryLock lock;
              turn_ = lock.turn();
              holds_.Set();
              if (then == Then::End) scripted::EndThisThread();
              release_.Wait();
          }) {
        EXPECT_TRUE(holds_.Wait()) << "the holder never got the lock";
        // Ended before the test goes on, as a thread that TerminateThread has
        // waited for.
        if (then == Then::End) {
            while (!scripted::Ended(identity_.id)) std::this_thread::yield();
        }
    }
    ~Holder() { Release(); }

    // An ended holder has nothing left to do.
    void Release() {
        if (released_ || then_ == Then::End) return;
        released_ = true;
        release_.Set();
        querier_.Join("the holder's release");
    }
    Turn turn() const { return turn_; }
    const threads::Identity& identity() const { return identity_; }

private:
    const Then then_;
    Signal holds_, release_;
    threads::Identity identity_{0, 0};
    Turn turn_ = Turn::Abandoned;
    bool released_ = false;
    Querier querier_;
};

// Takes the lock on a thread of its own (after `before`, on that thread),
// and keeps it until told.
class Waiter {
public:
    template <class Before>
    explicit Waiter(Before before)
        : querier_([this, before] {
              before();
              QueryLock lock;
              turn_ = lock.turn();
              entered_.Set();
              release_.Wait();
          }) {}
    Waiter() : Waiter([] {}) {}
    ~Waiter() { Release(); }

    bool entered() { return entered_.IsSet(); }
    bool AwaitEntry() { return entered_.Wait(); }
    void Release() {
        if (released_) return;
        released_ = true;
        release_.Set();
        querier_.Join("a waiter");
    }
    Turn turn() const { return turn_; }

private:
    Signal entered_, release_;
    Turn turn_ = Turn::Abandoned;
    bool released_ = false;
    Querier querier_;
};

// Lets the one thread that sleeps in the lock's wait find the turn stuck.
void LetTheTurnStandStill() {
    ASSERT_TRUE(scripted::AwaitSleepers(1)) << "no thread sleeps in the lock's wait";
    scripted::AdvanceClock(QueryLock::kStuckMs);
}

// Moves the lock's clock on while a thread sleeps in its wait, a stand-still
// at a time, until `done`: a waiter that saw the turn move starts its count
// of the stand-still again.
template <class Done>
bool AdvanceUntil(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
        if (scripted::Sleepers() != 0) scripted::AdvanceClock(QueryLock::kStuckMs);
        std::this_thread::yield();
    }
    return done();
}

// Many threads take the lock in turn: each is its own, and no two are inside
// at once.
void ExpectTurnsOneAtATime(int thread_count, int turns_each) {
    std::atomic<int> inside{0}, overlaps{0}, not_own{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < turns_each; ++i) {
                QueryLock lock;
                if (lock.turn() != Turn::Own) ++not_own;
                if (inside.fetch_add(1) != 0) ++overlaps;
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(not_own.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
}

TEST(QueryLockTest, AHolderThatEndsInItsTurnHasItPassedOn) {
    Holder holder(Holder::Then::End);
    ASSERT_EQ(holder.turn(), Turn::Own);
    const std::size_t asked = scripted::PresenceQuestions();
    Waiter next;
    ASSERT_TRUE(scripted::AwaitSleepers(1));
    EXPECT_EQ(scripted::PresenceQuestions(), asked) << "asked about the holder before its turn stood still";
    EXPECT_FALSE(next.entered());
    scripted::AdvanceClock(QueryLock::kStuckMs);
    ASSERT_TRUE(next.AwaitEntry());
    EXPECT_EQ(next.turn(), Turn::Own);
    next.Release();
    ExpectTurnsOneAtATime(8, 125);
}

// The waiter sleeps until the turn has stood still for kStuckMs, and no
// longer: an ended holder costs the queries behind it that long and no more.
TEST(QueryLockTest, AnEndedHolderIsAskedAboutOnceItsTurnHasStoodStillAndNotBefore) {
    Holder holder(Holder::Then::End);
    Waiter next;
    ASSERT_TRUE(scripted::AwaitSleepers(1));
    const std::size_t asked = scripted::PresenceQuestions();
    scripted::AdvanceClock(QueryLock::kStuckMs - 1);
    // Time for a waiter that woke to ask, were it to.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(scripted::PresenceQuestions(), asked) << "asked before the turn had stood still for kStuckMs";
    EXPECT_FALSE(next.entered());
    scripted::AdvanceClock(1);
    ASSERT_TRUE(next.AwaitEntry());
    EXPECT_EQ(next.turn(), Turn::Own);
}

TEST(QueryLockTest, AWaiterThatEndsAsleepHasItsNumberPassedOn) {
    Holder holder(Holder::Then::Release);
    std::atomic<std::uint32_t> ended_id{0};
    Querier ends([&] {
        ended_id = scripted::ThreadIdentity().id;
        scripted::EndThisThreadInItsNextSleep();
        QueryLock lock;
        ADD_FAILURE() << "the thread did not end asleep";
    });
    // Its number is drawn, its thread ended in the wait, and the next one
    // waits behind it.
    while (ended_id == 0 || !scripted::Ended(ended_id)) std::this_thread::yield();
    Waiter next;
    ASSERT_TRUE(scripted::AwaitSleepers(1));
    holder.Release();
    EXPECT_FALSE(next.entered());
    ASSERT_TRUE(AdvanceUntil([&] { return next.entered(); }));
    EXPECT_EQ(next.turn(), Turn::Own);
    next.Release();
    ExpectTurnsOneAtATime(8, 125);
}

// Several ended in a row, holder and waiters: one stand-still passes them all.
TEST(QueryLockTest, ARunOfEndedThreadsIsPassedOnAtOnce) {
    Holder holder(Holder::Then::End);
    std::vector<std::unique_ptr<Querier>> ended;
    for (int i = 0; i < 3; ++i) {
        std::atomic<std::uint32_t> id{0};
        ended.push_back(std::make_unique<Querier>([&id] {
            id = scripted::ThreadIdentity().id;
            scripted::EndThisThreadInItsNextSleep();
            QueryLock lock;
        }));
        while (id == 0 || !scripted::Ended(id)) std::this_thread::yield();
    }
    Waiter next;
    LetTheTurnStandStill();
    ASSERT_TRUE(next.AwaitEntry());
    EXPECT_EQ(next.turn(), Turn::Own);
}

TEST(QueryLockTest, ALiveHolderIsNeverOvertakenHoweverLongItTakes) {
    Holder holder(Holder::Then::Release);
    Waiter next;
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(scripted::AwaitSleepers(1));
        const std::size_t asked = scripted::PresenceQuestions();
        scripted::AdvanceClock(10 * QueryLock::kStuckMs);
        ASSERT_TRUE(scripted::AwaitPresenceQuestions(asked + 1)) << "the waiter never asked about the holder";
        ASSERT_FALSE(next.entered()) << "round " << round;
    }
    holder.Release();
    ASSERT_TRUE(next.AwaitEntry());
    EXPECT_EQ(next.turn(), Turn::Own);
}

// A system that wrongly reports the holder ended: the waiter takes its turn,
// and the holder's own release later must not pass on the turn that is now
// the waiter's.
TEST(QueryLockTest, AHolderTakenForEndedLeavesTheTurnAloneWhenItReleases) {
    Holder holder(Holder::Then::Release);
    scripted::ReportEnded(holder.identity().id);
    Waiter taker;
    LetTheTurnStandStill();
    ASSERT_TRUE(taker.AwaitEntry());
    holder.Release();
    Waiter after;
    ASSERT_TRUE(scripted::AwaitSleepers(1));
    EXPECT_FALSE(after.entered()) << "the stale release passed the taker's turn on";
    taker.Release();
    ASSERT_TRUE(after.AwaitEntry());
    EXPECT_EQ(after.turn(), Turn::Own);
    after.Release();
    ExpectTurnsOneAtATime(4, 50);
}

// A new thread given an ended holder's birth (with an id of its own), or its
// id (with a birth of its own), is not inside the ended one's query:
// it waits and takes the stuck turn over. So does any other waiter while a
// live thread has the ended one's id.
struct Inheritance {
    const char* label;
    bool querier_takes_birth;
    bool querier_takes_id;
    bool bystander_takes_id;
};

std::ostream& operator<<(std::ostream& out, const Inheritance& c) { return out << c.label; }

class InheritedIdentityTest : public ::testing::TestWithParam<Inheritance> {};

TEST_P(InheritedIdentityTest, IsNotTakenForTheEndedHolder) {
    const Inheritance& c = GetParam();
    Holder holder(Holder::Then::End);
    const threads::Identity ended = holder.identity();
    if (c.bystander_takes_id) {
        // Lives on, for the rest of the process.
        std::thread([ended] {
            scripted::TakeIdentity({ended.id, scripted::ThreadIdentity().birth});
            for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
        }).detach();
        while (scripted::Ended(ended.id)) std::this_thread::yield();
    }
    Waiter querier([&c, ended] {
        const threads::Identity own = scripted::ThreadIdentity();
        scripted::TakeIdentity({c.querier_takes_id ? ended.id : own.id, c.querier_takes_birth ? ended.birth : own.birth});
    });
    LetTheTurnStandStill();
    ASSERT_TRUE(querier.AwaitEntry());
    EXPECT_EQ(querier.turn(), Turn::Own);
}

INSTANTIATE_TEST_SUITE_P(Holder, InheritedIdentityTest,
                         ::testing::Values(Inheritance{"birth_to_the_next_querier", true, false, false},
                                           Inheritance{"id_to_the_next_querier", false, true, false},
                                           Inheritance{"id_to_a_thread_that_does_not_query", false, false, true}),
                         [](const ::testing::TestParamInfo<Inheritance>& info) { return std::string(info.param.label); });

// More threads than the ring has slots: those beyond it look for a free slot
// as the clock moves, and every one gets its turn, one at a time.
TEST(QueryLockTest, MoreThreadsThanSlotsAllGetTheirTurn) {
    constexpr int kThreads = QueryLock::kSlots + 44;
    Holder holder(Holder::Then::Release);
    std::atomic<int> done{0}, inside{0}, overlaps{0}, not_own{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            {
                QueryLock lock;
                if (lock.turn() != Turn::Own) ++not_own;
                if (inside.fetch_add(1) != 0) ++overlaps;
                std::this_thread::yield();
                inside.fetch_sub(1);
            }
            ++done;
        });
    }
    ASSERT_TRUE(scripted::AwaitSleepers(QueryLock::kSlots - 1));
    holder.Release();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (done < kThreads && std::chrono::steady_clock::now() < give_up) {
        scripted::AdvanceClock(QueryLock::kRingFullSleepMs);
        std::this_thread::yield();
    }
    ASSERT_EQ(done.load(), kThreads) << "not every thread got its turn";
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(not_own.load(), 0);
    EXPECT_EQ(overlaps.load(), 0);
}

// The exit ended the holder mid-query: a query behind it answers at once,
// alone, without the clock moving.
// In a process of its own, since the exit, once noted, stays.
TEST(QueryLockTest, WhileTheProcessExitsAQueryBehindAnEndedHolderNeverWaits) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Holder holder(Holder::Then::End);
            NoteProcessExit();
            Turn behind = Turn::Own;
            Querier query([&] {
                QueryLock lock;
                behind = lock.turn();
            });
            query.Join("a query while the process exits");
            std::fprintf(stderr, "turn %d, sleepers %zu\n", static_cast<int>(behind), scripted::Sleepers());
            std::_Exit(behind == Turn::Abandoned && scripted::Sleepers() == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(QueryLockTest, AQueryInsideTheTurnIsNestedAndPassesNothingOn) {
    Signal inner_done, release;
    Turn inner = Turn::Own;
    Querier own([&] {
        QueryLock outer;
        {
            QueryLock lock;
            inner = lock.turn();
        }
        inner_done.Set();
        release.Wait();
    });
    ASSERT_TRUE(inner_done.Wait());
    EXPECT_EQ(inner, Turn::Nested);
    Waiter next;
    ASSERT_TRUE(scripted::AwaitSleepers(1));
    EXPECT_FALSE(next.entered()) << "the nested query passed the turn on";
    release.Set();
    own.Join("the outer query");
    ASSERT_TRUE(next.AwaitEntry());
    EXPECT_EQ(next.turn(), Turn::Own);
}

}  // namespace
