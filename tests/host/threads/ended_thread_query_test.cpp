// A thread that ends inside a lookup of its query's pass, as TerminateThread
// or ExitThread would end it there: the next query from another thread
// answers right as soon as the lock's clock says the turn stood still, and
// queries from eight threads then answer right, never two passes at once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "entry_table.h"
#include "query/query_lock.h"
#include "library_test.h"
#include "scripted_threads.h"

namespace {

std::atomic<std::uint32_t> ending_thread{0};
std::atomic<int> lookups_under_way{0};
std::atomic<int> overlapping_lookups{0};
std::atomic<int> lookups{0};

// Every lookup, on the thread that makes it: the thread to end ends there;
// the others stay a moment, so that two passes at once would meet.
void Observe(const char*) {
    if (ending_thread.load() == scripted::ThreadIdentity().id) scripted::EndThisThread();
    ++lookups;
    if (lookups_under_way.fetch_add(1) != 0) ++overlapping_lookups;
    std::this_thread::yield();
    lookups_under_way.fetch_sub(1);
}

using EndedThreadQueryTest = LibraryTest;

TEST_F(EndedThreadQueryTest, HoldsUpTheNextQueryOnlyUntilItsTurnStandsStill) {
    // An entry the context offers and the driver lacks: the first pass under
    // every context (all Brisel46 makes) asks for it.
    ResolveEveryEntryBut({"glActiveTextureARB"});
    scripted::SetString(GL_VERSION, std::string("2.0"));
    scripted::SetGlExtensions("GL_ARB_multitexture GL_ARB_imaging");
    scripted::SetWglExtensions("WGL_ARB_pbuffer");
    scripted::KeepLog(false);
    ASSERT_TRUE(Query("GL_ARB_multitexture"));
    const auto query = Get<QueryFn>("glExtensionSupported");
    scripted::ObserveLookups(&Observe);
    // Under another context, so that either library's next query runs a pass.
    scripted::MakeAnotherContextCurrent();

    std::thread([query] {
        ending_thread = scripted::ThreadIdentity().id;
        query("GL_ARB_imaging");
    }).detach();
    while (ending_thread.load() == 0 || !scripted::Ended(ending_thread.load())) std::this_thread::yield();

    auto next = std::async(std::launch::async, [query] { return query("GL_ARB_imaging"); });
    ASSERT_TRUE(scripted::AwaitSleepers(1)) << "the next query did not wait";
    EXPECT_NE(next.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    scripted::AdvanceClock(QueryLock::kStuckMs);
    if (next.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        std::fprintf(stderr, "the next query did not return: the lock hangs\n");
        std::fflush(nullptr);
        std::_Exit(1);
    }
    EXPECT_TRUE(next.get());

    constexpr int kThreads = 8, kQueriesEach = 125;
    std::atomic<int> wrong{0};
    overlapping_lookups = 0;
    lookups = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kQueriesEach; ++i) {
                // Now and then a context not seen before, so that Brisel46
                // passes too; only its handle changes, since a text the
                // driver replaced while another thread reads it is no
                // driver's way.
                if (t == 0 && i % 10 == 0) {
                    const auto first = reinterpret_cast<std::uintptr_t>(scripted::FirstContext());
                    scripted::SetCurrentContext(reinterpret_cast<HGLRC>(first + 0x10 * (1 + i / 10)));
                }
                const bool right = (i + t) % 3 == 0   ? query("GL_ARB_multitexture")
                                   : (i + t) % 3 == 1 ? !query("GL_ARB_shadow")
                                                      : query("WGL_ARB_pbuffer");
                if (!right) ++wrong;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    scripted::ObserveLookups(nullptr);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(lookups.load(), 10) << "too few passes to tell";
    EXPECT_EQ(overlapping_lookups.load(), 0) << "two threads were in a pass at once";
}

}  // namespace
