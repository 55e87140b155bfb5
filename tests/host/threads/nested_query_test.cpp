// A query made on the thread that is already inside a query, from one of
// that query's driver calls (a synchronous debug message callback, a hooked
// lookup): it runs there and then, within the outer query's turn, instead of
// waiting for a turn that its own thread holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "entry_table.h"
#include "library_test.h"

namespace {

// Runs `run` on a thread of its own and tells whether it ended in time. A
// thread that did not is stuck in the library, which then cannot be unloaded:
// the test program ends there.
template <class Run>
void MustFinishWithin(std::chrono::seconds limit, const char* what, Run run) {
    auto finished = std::make_shared<std::promise<void>>();
    std::future<void> done = finished->get_future();
    std::thread([run, finished] {
        run();
        finished->set_value();
    }).detach();
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not end within %lld s: a query waits for ever\n", what,
                     static_cast<long long>(limit.count()));
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

// The nested query, made once, from the first driver call of kind `op`.
struct Nesting {
    QueryFn query = nullptr;
    const char* op = nullptr;
    bool ran = false;
    bool answer = false;
    std::vector<scripted::DriverCall> calls_before;  // the log up to the nested query
} nesting;

void NestOnce(const char* op) {
    if (nesting.ran || std::strcmp(op, nesting.op) != 0) return;
    nesting.ran = true;
    nesting.calls_before = scripted::Log();
    nesting.answer = nesting.query("GL_nested");
}

struct NestedCase {
    const char* label;
    const char* op;   // the driver call the nested query is made from
    bool core;        // a core profile: the indexed names, no GL list
};

std::ostream& operator<<(std::ostream& out, const NestedCase& c) { return out << c.label; }

class NestedQueryTest : public LibraryTest, public ::testing::WithParamInterface<NestedCase> {};

TEST_P(NestedQueryTest, RunsInsideTheOuterQueryAndLeavesTheLockWorking) {
    const NestedCase& c = GetParam();
    // One entry missing, one every context offers: every pass makes one lookup.
    ResolveEveryEntryBut({"glDrawRangeElements"});
    if (c.core) {
        scripted::SetString(GL_VERSION, std::string("3.2 (Core Profile)"));
        scripted::SetProfileMask(scripted::CoreProfileBit);
        scripted::SetIndexedExtensions(scripted::IndexedNames{"GL_outer", "GL_nested"});
    } else {
        scripted::SetGlExtensions("GL_outer GL_nested");
    }
    scripted::SetWglExtensions("WGL_ARB_pbuffer");
    Query("");
    nesting = Nesting{Get<QueryFn>("glExtensionSupported"), c.op};
    scripted::ObserveCalls(&NestOnce);

    // Under another context, so that the outer query runs a pass with either library.
    scripted::MakeAnotherContextCurrent();
    bool outer = false;
    std::vector<scripted::DriverCall> calls;
    MustFinishWithin(std::chrono::seconds(20), "the outer query", [&] {
        calls = QueryCallsDuring([&] { outer = Query("GL_outer"); });
    });
    scripted::ObserveCalls(nullptr);
    ASSERT_TRUE(nesting.ran) << "no " << c.op << " call to nest in";
    EXPECT_TRUE(outer);
    EXPECT_TRUE(nesting.answer);
    // One pass, the outer query's: the nested query is inside it, or after it.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), LookupCall("glDrawRangeElements")), 1);
    EXPECT_EQ(ErrorText(), FailureText("glDrawRangeElements"));

    // The nested answer was stored. The complete library reads the context's
    // fingerprint before it takes its turn, so that a cached answer needs
    // none: a query made from inside that read is a query of its own, which
    // passes under the context and stores its answer. The lock still serves
    // other threads.
    const std::vector<scripted::DriverCall> again = SameContextCalls(QueryCallsDuring([&] { EXPECT_TRUE(Query("GL_nested")); }));
    EXPECT_EQ(again, SameContextExpected({"glDrawRangeElements"}, {}));
    MustFinishWithin(std::chrono::seconds(20), "a query on another thread", [&] {
        std::thread other([&] { EXPECT_TRUE(Query("WGL_ARB_pbuffer")); });
        other.join();
    });
}

INSTANTIATE_TEST_SUITE_P(From, NestedQueryTest,
                         ::testing::Values(NestedCase{"a_lookup_of_the_pass", "wglGetProcAddress", false},
                                           NestedCase{"the_version_read", "glGetString", false},
                                           NestedCase{"the_wgl_list", "wglGetExtensionsStringARB", false},
                                           NestedCase{"the_indexed_names", "glGetStringi", true},
                                           NestedCase{"the_profile_read", "glGetIntegerv", true}),
                         [](const ::testing::TestParamInfo<NestedCase>& info) { return std::string(info.param.label); });

// A nested query inside a nested one: from every driver call of the first
// nested query, one more, and so on down a few levels.
using NestedDepthTest = LibraryTest;

TEST_F(NestedDepthTest, NestsAtAnyDepth) {
    scripted::ResolveEverything();
    scripted::SetGlExtensions("GL_a GL_b GL_c GL_d");
    Query("");
    static QueryFn query = nullptr;
    static int depth = 0;
    static std::vector<bool> answers;
    query = Get<QueryFn>("glExtensionSupported");
    depth = 0;
    answers.clear();
    scripted::ObserveCalls([](const char* op) {
        static const char* const names[] = {"GL_b", "GL_c", "GL_d"};
        if (std::strcmp(op, "glGetString") != 0 || depth >= 3) return;
        const char* name = names[depth++];
        answers.push_back(query(name));
    });
    bool outer = false;
    MustFinishWithin(std::chrono::seconds(20), "the outer query", [&] { outer = Query("GL_a"); });
    scripted::ObserveCalls(nullptr);
    EXPECT_TRUE(outer);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, true}));
}

}  // namespace
