// Queries made while the process exits, from the unload notification of a
// DLL loaded before Brisel (notified after it) or after it (notified
// before it), with or without threads that were inside queries when the exit
// ended them: every query answers, and the process ends.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "child_process.h"

namespace {

// Starting Wine's process and five contexts takes a few seconds; a query
// that waits for a thread the exit has ended waits for ever.
constexpr DWORD kLimitMs = 60000;

// Runs the probe `runs` times: with threads, one of them inside a query at
// the end is likely, not certain.
void ExpectAnswersAtExit(const char* order, int threads, int runs) {
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        const ChildRun child =
            RunChild("brisel_exit_probe.exe", std::string(order) + " " + std::to_string(threads), kLimitMs);
        ASSERT_TRUE(child.started) << "could not start brisel_exit_probe.exe, GetLastError " << GetLastError();
        ASSERT_TRUE(child.ended) << "the process did not end within " << kLimitMs / 1000
                                 << " s; its output:\n" << child.output;
        EXPECT_EQ(child.exit_code, 0u) << child.output;
        for (const char* line : {"at exit: GL_ARB_multitexture 1\n", "at exit: GL_ARB_vertex_buffer_object 1\n",
                                 "at exit: WGL_ARB_pbuffer 1\n", "at exit: GL_BRISEL_not_an_extension 0\n",
                                 "error text at exit: Failed to install extension <glStringMarkerGREMEDY>\n"}) {
            EXPECT_NE(child.output.find(line), std::string::npos) << "no line \"" << line << "\" in:\n"
                                                                 << child.output;
        }
    }
}

}  // namespace

TEST(ProcessExit, DllLoadedBeforeBriselQueriesAfterItsUnload) { ExpectAnswersAtExit("early", 0, 1); }

TEST(ProcessExit, DllLoadedAfterBriselQueriesBeforeItsUnload) { ExpectAnswersAtExit("late", 0, 1); }

TEST(ProcessExit, DllLoadedBeforeBriselQueriesAfterThreadsEndedMidQuery) { ExpectAnswersAtExit("early", 4, 3); }

TEST(ProcessExit, DllLoadedAfterBriselQueriesAfterThreadsEndedMidQuery) { ExpectAnswersAtExit("late", 4, 3); }
