// A thread stopped for good after any one step of a store of the answers or
// of the remembered contexts, as a kill would stop it there (the library's
// stop points, src/query/stop_points.h): the queries after it answer right,
// and when the answers are freed (every context giving way, then the
// library's unload) each block is freed once and none is left. A block freed
// twice or read once freed is AddressSanitizer's to see (host-sanitize); a
// block left over shows in the count of live blocks, which comes back to
// where it was before the library was loaded.
//
// The stores: the seed library's ninth and tenth answers (its own slots
// full, the table grows, then a store into the grown one); the complete
// library's two contexts admitted into a full set, the first pushing out a
// context whose answers grew into a table of the heap, the second one whose
// answers sit in the cache's own slots, each then storing its answers.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "allocation_control.h"
#include "library_test.h"
#include "query/query_lock.h"
#include "scripted_stops.h"
#include "scripted_threads.h"

namespace {

constexpr int kListed = 12;
constexpr std::uintptr_t kFirstHandle = 0x4000;  // the set's contexts, then the stopped thread's two
constexpr unsigned kSetContexts = 16;
constexpr std::uintptr_t kNewHandles = 0x9000;   // the contexts that push every one out

HGLRC Handle(std::uintptr_t value) { return reinterpret_cast<HGLRC>(value); }

// What each context answers: its names, nine for the contexts that grow
// their tables, three for the others.
int StoredUnder(unsigned context) { return context % 2 == 0 ? 9 : 3; }

// The stopped thread's work. It runs on a thread made with pthread_create
// and static arguments, so that a stop leaves no block of the test's behind.
struct Scenario {
    QueryFn query = nullptr;
    std::vector<std::string> names;
    unsigned stop_at = 0;
} scenario;
std::atomic<bool> scenario_done{false};

void* RunScenario(void*) {
    scripted::StopThisThreadAtStep(scenario.stop_at);
    if (kLooksUpOnlyWhatTheContextOffers) {
        scripted::SetCurrentContextOnThisThread(Handle(kFirstHandle + kSetContexts));
        for (int i = 0; i < 10; ++i) scenario.query(scenario.names[static_cast<std::size_t>(i)].c_str());
        scripted::SetCurrentContextOnThisThread(Handle(kFirstHandle + kSetContexts + 1));
        for (int i = 0; i < 3; ++i) scenario.query(scenario.names[static_cast<std::size_t>(i)].c_str());
    } else {
        scenario.query(scenario.names[8].c_str());
        scenario.query(scenario.names[9].c_str());
    }
    scripted::DisarmStops();
    scenario_done = true;
    return nullptr;
}

class StoreStopTest : public LibraryTest {
protected:
    StoreStopTest() {
        for (int i = 0; i < kListed; ++i) names_.push_back("GL_stop_" + std::to_string(i));
        unlisted_ = "GL_not_listed";
        scenario.names = names_;
    }
    ~StoreStopTest() override { scripted::ResetStops(); }

    // The state the stopped thread's stores start from.
    void SetUpLibrary() {
        ResolveEveryEntryBut();
        scripted::SetString(GL_VERSION, std::string("4.5 (Compatibility Profile) Mesa 22.3.6"));
        scripted::SetString(GL_RENDERER, std::string("llvmpipe (LLVM 15.0.6, 256 bits)"));
        std::string list;
        for (const std::string& name : names_) list += name + " ";
        scripted::SetGlExtensions(list);
        scripted::KeepLog(false);
        if (kLooksUpOnlyWhatTheContextOffers) {
            for (unsigned c = 0; c < kSetContexts; ++c) {
                scripted::SetCurrentContextOnThisThread(Handle(kFirstHandle + c));
                for (int i = 0; i < StoredUnder(c); ++i) ASSERT_TRUE(Query(names_[static_cast<std::size_t>(i)]));
            }
            scripted::SetCurrentContextOnThisThread(std::nullopt);
        } else {
            for (int i = 0; i < 8; ++i) ASSERT_TRUE(Query(names_[static_cast<std::size_t>(i)]));
        }
    }

    // Runs the scenario on a thread of its own, stopped at `step` (0: not
    // at all); the steps it passed.
    unsigned RunStoppedAt(unsigned step) {
        scenario.query = Get<QueryFn>("glExtensionSupported");
        scenario.stop_at = step;
        scenario_done = false;
        scripted::ResetStops();
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        EXPECT_EQ(pthread_create(&thread, &attributes, &RunScenario, nullptr), 0);
        pthread_attr_destroy(&attributes);
        pthread_detach(thread);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!scripted::Stopped() && !scenario_done.load() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_EQ(scripted::Stopped(), step != 0);
        return scripted::StepsPassed();
    }

    // A query in a turn of its own: the stopped thread holds the turn, which
    // the lock passes on once it has stood still long enough. A waiter may
    // sleep more than once before it watches the turn, so time is moved on
    // while any sleeps.
    void TakeTheTurnBack() {
        auto next = std::async(std::launch::async, [&] { return Query(""); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (next.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < deadline) {
            if (scripted::Sleepers() != 0) scripted::AdvanceClock(QueryLock::kStuckMs);
        }
        ASSERT_EQ(next.wait_for(std::chrono::seconds(0)), std::future_status::ready) << "the lock hangs";
        EXPECT_FALSE(next.get());
    }

    // Every context's names answer true, a name no list holds false.
    void ExpectRightAnswers() {
        if (!kLooksUpOnlyWhatTheContextOffers) {
            for (const std::string& name : names_) EXPECT_TRUE(Query(name)) << name;
            EXPECT_FALSE(Query(unlisted_));
            return;
        }
        for (unsigned c = 0; c < kSetContexts + 2; ++c) {
            scripted::SetCurrentContextOnThisThread(Handle(kFirstHandle + c));
            for (const std::string& name : names_) EXPECT_TRUE(Query(name)) << name << " under context " << c;
            EXPECT_FALSE(Query(unlisted_));
        }
        scripted::SetCurrentContextOnThisThread(std::nullopt);
    }

    // Every remembered context gives way, its answers freed.
    void PushEveryContextOut() {
        if (!kLooksUpOnlyWhatTheContextOffers) return;
        for (unsigned c = 0; c < kSetContexts; ++c) {
            scripted::SetCurrentContextOnThisThread(Handle(kNewHandles + c));
            EXPECT_TRUE(Query(names_[0]));
        }
        scripted::SetCurrentContextOnThisThread(std::nullopt);
    }

    std::vector<std::string> names_;
    std::string unlisted_;
};

TEST_F(StoreStopTest, AfterEveryStepTheAnswersStandAndEveryBlockIsFreedOnce) {
    SetUpLibrary();
    const unsigned steps = RunStoppedAt(0);
    ASSERT_GT(steps, 10u) << "too few stop points to tell";
    ASSERT_TRUE(Unload());

    for (unsigned step = 1; step <= steps; ++step) {
        SCOPED_TRACE("stopped after step " + std::to_string(step) + " of " + std::to_string(steps));
        const std::size_t live_before = allocations::Live();
        scripted::Reset();
        Load();
        SetUpLibrary();
        RunStoppedAt(step);
        TakeTheTurnBack();
        ExpectRightAnswers();
        PushEveryContextOut();
        ASSERT_TRUE(Unload());
        EXPECT_EQ(allocations::Live(), live_before) << "blocks left over";
        if (HasFailure()) break;
    }
    scripted::Reset();
    Load();
}

}  // namespace
