// Queries, flags, forwarders and driver strings from several threads at once.
// Run under ThreadSanitizer (the host-tsan preset) this shows the query's lock
// covers the cache, the pass and the error text, and the slots need none.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <vector>

#include "entry_table.h"
#include "library_test.h"

namespace {

std::atomic<int> forwarded{0};
std::atomic<int> wrong_arguments{0};

void APIENTRY CountingActiveTextureARB(GLenum unit) {
    if (unit != GL_TEXTURE5) ++wrong_arguments;
    ++forwarded;
}

GLuint APIENTRY NumberedCreateProgram() { return 9; }

constexpr int kQueryThreads = 4;
constexpr int kQueriesPerThread = 600;

// Names unique to a thread and a step; every third one is listed.
std::string OwnName(int thread, int step) { return "GL_T" + std::to_string(thread) + "_" + std::to_string(step); }
bool OwnNameListed(int step) { return step % 3 == 0; }

using ThreadTest = LibraryTest;

// Reads glGetErrorX on a thread of its own until stopped, each text copied
// as a reader would, and counts the reads and the texts that `whole` refuses,
// keeping the first of them.
class ErrorTextReader {
public:
    template <class Whole>
    ErrorTextReader(TextFn error_text, Whole whole)
        : thread_([this, error_text, whole] {
              char copy[1024];
              while (!stop_.load(std::memory_order_relaxed)) {
                  const char* text = error_text();
                  std::size_t length = 0;
                  while (length < sizeof copy - 1 && text[length]) {
                      copy[length] = text[length];
                      ++length;
                  }
                  if (!whole(std::string_view(copy, length)) && refused_.fetch_add(1) == 0) {
                      first_refused_.assign(copy, length);
                  }
                  reads_.fetch_add(1, std::memory_order_relaxed);
              }
          }) {}
    ~ErrorTextReader() { Stop(); }

    void Stop() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
    }
    long reads() const { return reads_.load(); }
    long refused() const { return refused_.load(); }
    // Read only after Stop.
    const std::string& first_refused() const { return first_refused_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> reads_{0};
    std::atomic<long> refused_{0};
    std::string first_refused_;
    std::thread thread_;
};

TEST_F(ThreadTest, QueriesFlagsAndForwardersAtOnce) {
    std::string gl = "GL_ARB_multitexture GL_ARB_imaging GL_ARB_shadow_ambient";
    for (int t = 0; t < kQueryThreads; ++t) {
        for (int step = 0; step < kQueriesPerThread; ++step) {
            if (OwnNameListed(step)) gl += " " + OwnName(t, step);
        }
    }
    ResolveEveryEntryBut({"glDepthBoundsEXT"});
    scripted::SetGlExtensions(gl);
    scripted::SetWglExtensions("WGL_ARB_pbuffer WGL_ARB_pixel_format");
    scripted::SetString(GL_VERSION, "2.0");
    scripted::SetLookupAnswer("glActiveTextureARB", 0);  // offered only later
    scripted::Resolve("glCreateProgram", reinterpret_cast<DriverProc>(&NumberedCreateProgram));

    const auto query = Get<QueryFn>("glExtensionSupported");
    const auto has_multitexture = Get<bool (*)()>("HasGL_ARB_multitexture");
    const auto has_shadow = Get<bool (*)()>("HasGL_ARB_shadow");
    const auto has_pbuffer = Get<bool (*)()>("HasWGL_ARB_pbuffer");
    const auto version = Get<TextFn>("glVersion");
    const auto active_texture = Get<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
    const auto create_program = Get<PFNGLCREATEPROGRAMPROC>("glCreateProgram");
    const char* const version_text = reinterpret_cast<const char*>(glGetString(GL_VERSION));

    std::atomic<int> wrong_answers{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kQueryThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int step = 0; step < kQueriesPerThread; ++step) {
                // Halfway through, a context that offers glActiveTextureARB is made current.
                if (t == 0 && step == kQueriesPerThread / 2) {
                    scripted::Resolve("glActiveTextureARB", reinterpret_cast<DriverProc>(&CountingActiveTextureARB));
                    scripted::MakeAnotherContextCurrent();
                }
                bool right = true;
                switch (step % 6) {
                case 0: right = query(OwnName(t, step).c_str()) == OwnNameListed(step); break;
                case 1: right = query("GL_ARB_imaging") && !query("GL_ARB_shadow"); break;
                case 2: right = has_multitexture() && !has_shadow() && has_pbuffer(); break;
                case 3: right = !query("") && !query(nullptr) && !query("GL_ARB_imaging GL_ARB_multitexture"); break;
                case 4: right = query(OwnName(t, step).c_str()) == OwnNameListed(step); break;
                default: right = query("WGL_ARB_pixel_format") && !query(OwnName(t, step).c_str()); break;
                }
                if (!right) ++wrong_answers;
            }
        });
    }
    std::atomic<int> wrong_results{0};
    for (int f = 0; f < 2; ++f) {
        threads.emplace_back([&] {
            while (!stop.load()) {
                active_texture(GL_TEXTURE5);
                const GLuint program = create_program();
                if (program != 0 && program != 9) ++wrong_results;
                if (version() != version_text) ++wrong_results;
            }
        });
    }
    for (int t = 0; t < kQueryThreads; ++t) threads[t].join();
    stop.store(true);
    for (std::size_t t = kQueryThreads; t < threads.size(); ++t) threads[t].join();

    EXPECT_EQ(wrong_answers.load(), 0);
    EXPECT_EQ(wrong_results.load(), 0);
    EXPECT_EQ(wrong_arguments.load(), 0);
    EXPECT_EQ(create_program(), 9u);
    const int before = forwarded.load();
    active_texture(GL_TEXTURE5);
    EXPECT_EQ(forwarded.load(), before + 1);
    // A 2.0 context that does not list GL_EXT_depth_bounds_test offers no
    // glDepthBoundsEXT: the complete library leaves it alone and reports the
    // one the first context lacked and listed.
    EXPECT_EQ(ErrorText(), FailureText(kLooksUpOnlyWhatTheContextOffers ? "glActiveTextureARB" : "glDepthBoundsEXT"));

    // Every call ran one whole pass, and each pass asked for the missing entry once.
    if (kEveryQueryRetriesEmptyEntries) {
        constexpr int kCallsPerSixSteps = 1 + 2 + 3 + 3 + 1 + 2;
        const std::vector<std::string> lookups = scripted::LookedUpNames();
        EXPECT_EQ(std::count(lookups.begin(), lookups.end(), "glDepthBoundsEXT"),
                  kQueryThreads * kQueriesPerThread / 6 * kCallsPerSixSteps);
    }
}

// glGetErrorX hands the same storage to every thread. Once the first pass has
// run, later passes that end on the same failure must not write it at all,
// so a thread reading it while others query always sees the whole text.
TEST_F(ThreadTest, ErrorTextReadWhileOthersQueryIsAlwaysTheWholeLastFailure) {
    // Like a real driver, half the table missing: every pass fails hundreds
    // of lookups, under names of every length.
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < TableNames().size(); i += 2) missing.push_back(TableNames()[i]);
    ResolveEveryEntryBut(missing);
    scripted::SetGlExtensions("GL_ARB_multitexture GL_ARB_imaging");
    scripted::KeepLog(false);
    ASSERT_TRUE(Query("GL_ARB_multitexture"));
    const std::string expected = FailureText(missing.back());
    ASSERT_EQ(ErrorText(), expected);

    const auto query = Get<QueryFn>("glExtensionSupported");
    const auto has_imaging = Get<bool (*)()>("HasGL_ARB_imaging");
    const auto error_text = Get<TextFn>("glGetErrorX");

    ErrorTextReader reader(error_text, [&](std::string_view text) { return text == expected; });
    std::atomic<int> wrong_answers{0};
    std::vector<std::thread> queriers;
    for (int t = 0; t < kQueryThreads; ++t) {
        queriers.emplace_back([&] {
            for (int step = 0; step < 100; ++step) {
                const bool right = query("GL_ARB_multitexture") && has_imaging() && !query("") &&
                                   !query("GL_ARB_shadow");
                if (!right) ++wrong_answers;
            }
        });
    }
    for (std::thread& querier : queriers) querier.join();
    reader.Stop();

    EXPECT_EQ(wrong_answers.load(), 0);
    EXPECT_GT(reader.reads(), 0);
    EXPECT_EQ(reader.refused(), 0) << "of " << reader.reads() << " reads, e.g. \"" << reader.first_refused() << "\"";
    EXPECT_EQ(ErrorText(), expected);
}


// A reader on another thread while the text really changes, at every query:
// each pass fills one more entry from the end of the table, so its last
// failure moves one entry up. Every text read is one whole text.
TEST_F(ThreadTest, ErrorTextReadWhileItChangesIsAlwaysOneWholeText) {
    std::unordered_set<std::string> whole{""};
    for (const std::string& name : TableNames()) whole.insert(FailureText(name));
    scripted::KeepLog(false);
    const auto error_text = Get<TextFn>("glGetErrorX");

    ErrorTextReader reader(error_text, [&](std::string_view text) { return whole.count(std::string(text)) != 0; });
    const std::size_t entries = TableNames().size();
    for (std::size_t filled = 0; filled < entries; ++filled) {
        if (filled) {
            scripted::Resolve(TableNames()[entries - filled], reinterpret_cast<DriverProc>(0x10000 + 16 * filled));
            // Each pass under a context of its own, so that every library looks up again.
            scripted::MakeAnotherContextCurrent();
        }
        Query("");
    }
    reader.Stop();

    EXPECT_EQ(ErrorText(), FailureText(TableNames().front()));
    EXPECT_GT(reader.reads(), 0);
    EXPECT_EQ(reader.refused(), 0) << "of " << reader.reads() << " reads, e.g. \"" << reader.first_refused() << "\"";
}

}  // namespace
