// Threads that end inside a query, under Mesa: killed with TerminateThread in
// the middle of a pass, killed while only waiting for their turn, or ending
// themselves with ExitThread inside a driver call of the pass. The next query
// from another thread answers, and answers right, within a second; then
// eight threads query on, and no two are ever inside a pass at once. The test
// hooks the library's own wglGetProcAddress import, where the pass makes its
// lookups, to end a thread there and to count lookups made while another is
// under way; it refuses the glUniform functions, so that the first pass under
// every context (all Brisel46 makes) has lookups to make.
//
// Built for each library, from the same source.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#ifdef BRISEL_COMPLETE_TABLE
#  include "brisel46.h"
#else
#  include "brisel.h"
#endif
#include "fresh_library.h"
#include "gl_window.h"
#include "import_table.h"

namespace {

#ifdef BRISEL_COMPLETE_TABLE
const wchar_t* const kLibrary = L"Brisel46.dll";
#else
const wchar_t* const kLibrary = L"Brisel.dll";
#endif

// The query lock passes a dead thread's turn on after 200 ms of stand-still.
constexpr double kBoundSeconds = 1.0;
constexpr DWORD kHangMs = 60000;

double TicksPerSecond() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<double>(frequency.QuadPart);
}

LONGLONG Now() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

// A thread of its own running `run`; what it ran is never freed if the thread
// is killed or exits.
class Thread {
public:
    explicit Thread(std::function<void()> run) {
        auto* copy = new std::function<void()>(std::move(run));
        handle_ = CreateThread(nullptr, 0, &Start, copy, 0, &id_);
        if (!handle_) delete copy;
    }
    ~Thread() {
        if (handle_) CloseHandle(handle_);
    }
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    bool started() const { return handle_ != nullptr; }
    HANDLE handle() const { return handle_; }
    DWORD id() const { return id_; }
    bool Ended(DWORD wait_ms) const { return WaitForSingleObject(handle_, wait_ms) == WAIT_OBJECT_0; }

private:
    static DWORD WINAPI Start(void* argument) {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(argument));
        (*run)();
        return 0;
    }

    HANDLE handle_ = nullptr;
    DWORD id_ = 0;
};

// ---------------------------------------------------------------------------
// The library's lookups, seen where it imports wglGetProcAddress

PROC(WINAPI* real_lookup)(LPCSTR) = nullptr;
std::atomic<int> lookups_under_way{0};
std::atomic<int> overlapping_lookups{0};
std::atomic<int> lookups_made{0};

// What the thread named in `stopping` does at its next lookup, inside its pass.
enum class Stop { Park, ExitThread };
std::atomic<DWORD> stopping{0};
std::atomic<Stop> stop_kind{Stop::Park};
HANDLE stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);   // it is there
HANDLE resume = CreateEventW(nullptr, TRUE, FALSE, nullptr);    // a parked one may go on

PROC WINAPI HookedLookup(LPCSTR name) {
    if (stopping.load() == GetCurrentThreadId()) {
        stopping = 0;
        SetEvent(stopped);
        if (stop_kind.load() == Stop::ExitThread) ExitThread(0);
        WaitForSingleObject(resume, INFINITE);
    }
    ++lookups_made;
    if (lookups_under_way.fetch_add(1) != 0) ++overlapping_lookups;
    // Refused, so that every context's first pass asks for them again.
    const PROC found = std::strncmp(name, "glUniform", 9) == 0 ? nullptr : real_lookup(name);
    lookups_under_way.fetch_sub(1);
    return found;
}

// ---------------------------------------------------------------------------

enum class Ending {
    KilledInPass,         // TerminateThread while it makes a lookup of its pass
    KilledWhileWaiting,   // TerminateThread while it waits behind another's pass
    ExitThreadInPass,     // ExitThread from inside a lookup of its pass
};

// A thread that makes `window`'s context current (another context than the
// last pass's, so that either library runs a pass for its query), runs
// `before`, queries once and lets the context go. The windows belong to the
// test's own thread: what the system does with the windows of a thread that
// ended is none of this test's business.
std::unique_ptr<Thread> QueryingThread(const GlWindow& window, std::function<void()> before,
                                       std::atomic<int>* answer) {
    return std::make_unique<Thread>([&window, before, answer] {
        if (!window.MakeCurrent()) return;
        before();
        const bool found = glExtensionSupported("GL_ARB_multitexture");
        if (answer) *answer = found ? 1 : 0;
        wglMakeCurrent(nullptr, nullptr);
    });
}

// One query of `name` on a thread of its own, with its answer; the seconds it
// took, or a failure and the end of the program if it hangs.
double TimedQuery(const char* name, bool& answer) {
    double seconds = -1;
    Thread query([&] {
        GlWindow window;
        if (!window.ok()) return;
        const LONGLONG before = Now();
        answer = glExtensionSupported(name);
        seconds = static_cast<double>(Now() - before) / TicksPerSecond();
    });
    if (!query.started() || !query.Ended(kHangMs)) {
        ADD_FAILURE() << "a query after the thread's end did not return within " << kHangMs / 1000 << " s";
        std::fflush(nullptr);
        ExitProcess(1);  // stuck inside the library: no orderly unload
    }
    return seconds;
}

class ThreadEnd : public ::testing::Test {
protected:
    // The thread that ends, or the holder it waits behind, runs the first
    // pass, which has every entry to look up.
    void SetUp() override {
        ASSERT_FRESH_LIBRARY();
        ASSERT_GL_WINDOW(window_);
        ASSERT_TRUE(stopped && resume);
        ResetEvent(stopped);
        ResetEvent(resume);
        import_ = import_table::SlotOf(GetModuleHandleW(kLibrary), "opengl32.dll", "wglGetProcAddress");
        ASSERT_NE(import_, nullptr) << "the library does not import wglGetProcAddress by name";
        real_lookup = reinterpret_cast<PROC(WINAPI*)(LPCSTR)>(*import_);
        ASSERT_TRUE(import_table::Write(import_, reinterpret_cast<void*>(&HookedLookup)));
    }
    void TearDown() override {
        if (import_ && real_lookup) import_table::Write(import_, reinterpret_cast<void*>(real_lookup));
    }

    // The thread ends as `ending` says; then the next query answers in time,
    // and a thousand more from eight threads answer right, one pass at a time.
    void ExpectQueriesGoOnAfter(Ending ending) {
        // The ended thread's context stays current on it for good, so its
        // window is never destroyed.
        const GlWindow& ending_window = *new GlWindow;
        const GlWindow holder_window;
        ASSERT_GL_WINDOW(ending_window);
        ASSERT_GL_WINDOW(holder_window);
        ASSERT_TRUE(window_.MakeCurrent());

        std::unique_ptr<Thread> holder;
        std::atomic<int> holder_answer{-1};
        if (ending == Ending::KilledWhileWaiting) {
            // Another thread's pass keeps the turn while the one that ends waits.
            holder = QueryingThread(holder_window, [] { stopping = GetCurrentThreadId(); }, &holder_answer);
            ASSERT_TRUE(holder->started());
            ASSERT_EQ(WaitForSingleObject(stopped, kHangMs), WAIT_OBJECT_0) << "the holder's pass made no lookup";
        }

        std::atomic<bool> querying{false};
        const auto ends = QueryingThread(
            ending_window,
            [&] {
                if (ending != Ending::KilledWhileWaiting) {
                    stop_kind = ending == Ending::ExitThreadInPass ? Stop::ExitThread : Stop::Park;
                    stopping = GetCurrentThreadId();
                }
                querying = true;
            },
            nullptr);
        ASSERT_TRUE(ends->started());
        if (ending == Ending::KilledWhileWaiting) {
            for (int waited = 0; !querying && waited < 30000; waited += 5) Sleep(5);
            ASSERT_TRUE(querying.load());
            Sleep(500);  // time to draw its number and fall asleep behind the holder
        } else {
            ASSERT_EQ(WaitForSingleObject(stopped, kHangMs), WAIT_OBJECT_0) << "its pass made no lookup";
        }
        if (ending != Ending::ExitThreadInPass) {
            ASSERT_TRUE(TerminateThread(ends->handle(), 1));
        }
        ASSERT_TRUE(ends->Ended(kHangMs)) << "the thread did not end";
        if (holder) {
            SetEvent(resume);
            ASSERT_TRUE(holder->Ended(kHangMs)) << "the holder's query did not return";
            EXPECT_EQ(holder_answer.load(), 1);
        }

        bool answer = false;
        const double seconds = TimedQuery("GL_ARB_multitexture", answer);
        std::printf("the next query answered after %.0f ms\n", seconds * 1000);
        EXPECT_TRUE(answer);
        EXPECT_LE(seconds, kBoundSeconds);
        // The ended thread was in the way: the lock waited for its turn to stand still.
        EXPECT_GE(seconds, 0.1) << "the ended thread did not hold up the next query";
        EXPECT_TRUE(glExtensionSupported("WGL_ARB_pbuffer"));

        ExpectEightThreadsQueryRight();
    }

    static void ExpectEightThreadsQueryRight() {
        constexpr int kThreads = 8, kQueriesEach = 125;
        struct Case {
            const char* name;
            bool listed;
        };
        static const Case cases[] = {
            {"GL_ARB_multitexture", true}, {"GL_BRISEL_not_an_extension", false}, {"WGL_ARB_pbuffer", true}};
        std::atomic<int> right{0}, wrong{0}, without_context{0};
        std::vector<std::unique_ptr<Thread>> threads;
        overlapping_lookups = 0;
        lookups_made = 0;
        for (int t = 0; t < kThreads; ++t) {
            threads.push_back(std::make_unique<Thread>([&, t] {
                GlWindow window;
                if (!window.ok()) {
                    ++without_context;
                    return;
                }
                for (int i = 0; i < kQueriesEach; ++i) {
                    const Case& c = cases[(i + t) % 3];
                    ++(glExtensionSupported(c.name) == c.listed ? right : wrong);
                }
            }));
        }
        for (const auto& thread : threads) {
            if (!thread->started() || !thread->Ended(kHangMs)) {
                ADD_FAILURE() << "a querying thread did not end within " << kHangMs / 1000 << " s";
                std::fflush(nullptr);
                ExitProcess(1);
            }
        }
        EXPECT_EQ(without_context.load(), 0);
        EXPECT_EQ(right.load(), kThreads * kQueriesEach);
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_GT(lookups_made.load(), kThreads) << "too few lookups to tell";
        EXPECT_EQ(overlapping_lookups.load(), 0) << "two threads were in a pass at once";
    }

    GlWindow window_;
    void** import_ = nullptr;
};

}  // namespace

TEST_F(ThreadEnd, KilledInItsPass) { ExpectQueriesGoOnAfter(Ending::KilledInPass); }

TEST_F(ThreadEnd, KilledWhileWaitingForItsTurn) { ExpectQueriesGoOnAfter(Ending::KilledWhileWaiting); }

TEST_F(ThreadEnd, ExitThreadInsideADriverCallOfItsPass) { ExpectQueriesGoOnAfter(Ending::ExitThreadInPass); }
