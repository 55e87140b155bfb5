// A stored answer is read with no lock: it is given while another thread's
// query holds the lock, and readers that race stores, passes and (with the
// complete library) remembered contexts that give way always read it right.
// The race is for the sanitizers: ThreadSanitizer (host-tsan) sees every
// read that meets a write, AddressSanitizer (host-sanitize) every read of a
// block freed under a reader.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "library_test.h"
#include "scripted_threads.h"

namespace {

constexpr int kNames = 64;

std::string Listed(int i) { return "GL_listed_" + std::to_string(i); }
std::string Unlisted(int i) { return "GL_unlisted_" + std::to_string(i); }

class LockFreeReadTest : public LibraryTest {
protected:
    // Every entry filled, so that the seed library's pass has nothing to
    // look up; one context, which lists kNames names.
    LockFreeReadTest() {
        ResolveEveryEntryBut();
        scripted::SetString(GL_VERSION, std::string("4.5 (Compatibility Profile) Mesa 22.3.6"));
        scripted::SetString(GL_RENDERER, std::string("llvmpipe (LLVM 15.0.6, 256 bits)"));
        std::string list;
        for (int i = 0; i < kNames; ++i) list += Listed(i) + " ";
        scripted::SetGlExtensions(list);
        scripted::SetWglExtensions("WGL_ARB_pbuffer");
        scripted::KeepLog(false);
        Query("");
    }
};

// The thread that holds the lock, inside its query's reading of the
// context's version for a miss: the first glGetString of the seed library's
// query, the third of the complete one's, which reads the version and the
// renderer for the fingerprint before it takes its turn.
std::atomic<std::uint32_t> holding_thread{0};
std::atomic<int> version_reads{0};
std::atomic<bool> holding{false};
std::atomic<bool> release_holder{false};

void HoldInsideTheLock(const char* op) {
    if (scripted::ThreadIdentity().id != holding_thread.load() || std::string(op) != "glGetString") return;
    if (++version_reads != (kLooksUpOnlyWhatTheContextOffers ? 3 : 1)) return;
    holding = true;
    while (!release_holder.load()) std::this_thread::yield();
}

TEST_F(LockFreeReadTest, AStoredAnswerIsGivenWhileAnotherQueryHoldsTheLock) {
    ASSERT_TRUE(Query(Listed(0)));
    ASSERT_FALSE(Query(Unlisted(0)));
    holding = false;
    release_holder = false;
    holding_thread = 0;
    version_reads = 0;
    scripted::ObserveCalls(&HoldInsideTheLock);
    auto holder = std::async(std::launch::async, [&] {
        holding_thread = scripted::ThreadIdentity().id;
        return Query(Listed(1));
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!holding.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(holding.load()) << "the miss read no version";

    auto cached = std::async(std::launch::async, [&] {
        const bool listed = Query(Listed(0));
        const bool unlisted = Query(Unlisted(0));
        // Without a context the complete library answers what the context
        // queried last stored, lock or no lock.
        scripted::SetCurrentContextOnThisThread(nullptr);
        const bool without_context = Query(Listed(0));
        return listed && !unlisted && without_context;
    });
    const bool answered = cached.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    release_holder = true;
    EXPECT_TRUE(answered) << "a stored answer waited for the lock";
    EXPECT_TRUE(cached.get());
    EXPECT_TRUE(holder.get());
    scripted::ObserveCalls(nullptr);
}

TEST_F(LockFreeReadTest, ReadersRaceStoresPassesAndContextsThatGiveWay) {
    for (int i = 0; i < kNames; i += 2) {
        ASSERT_TRUE(Query(Listed(i)));
        ASSERT_FALSE(Query(Unlisted(i)));
    }
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&, t] {
            for (int i = t; !done.load(); ++i) {
                const int n = i % kNames;
                if (Query(Listed(n)) != true || Query(Unlisted(n)) != false) ++wrong;
                ++reads;
            }
        });
    }
    // Without a context the complete library reads whichever context was
    // queried last: a name its lists lack is false under every one.
    readers.emplace_back([&] {
        scripted::SetCurrentContextOnThisThread(nullptr);
        for (int i = 0; !done.load(); ++i) {
            if (Query(Unlisted(i % kNames))) ++wrong;
            Query(Listed(i % kNames));
        }
    });

    // The writer stores the names not stored yet under the readers' context,
    // and with the complete library makes more contexts current than the set
    // remembers, each with a pass, so that the readers' context gives way
    // again and again while they read it.
    std::thread writer([&] {
        for (int round = 0; round < 4000; ++round) {
            if (kLooksUpOnlyWhatTheContextOffers && round % 3 != 0) {
                const auto first = reinterpret_cast<std::uintptr_t>(scripted::FirstContext());
                scripted::SetCurrentContextOnThisThread(reinterpret_cast<HGLRC>(first + 0x10 * (1 + round % 40)));
            } else {
                scripted::SetCurrentContextOnThisThread(std::nullopt);
            }
            const int n = round % kNames;
            if (Query(Listed(n)) != true || Query(Unlisted(n)) != false) ++wrong;
        }
        done = true;
    });
    writer.join();
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

}  // namespace
