// Queries made while the process exits, from the unload notification of a
// DLL loaded before Brisel (notified after it) or after it (notified
// before it), with or without threads that were inside queries when the exit
// ended them: every query answers, and the process ends.

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>

#include "child_process.h"

namespace {

// Starting Wine's process and five contexts takes a few seconds; a query
// that waits for a thread the exit has ended waits for ever.
constexpr DWORD kLimitMs = 60000;

// The rest of the line that starts with `label`, newline included, carriage
// returns (of the C runtime's text mode) left out; "" without one.
std::string TextAfter(const std::string& output, const std::string& label) {
    const std::size_t at = output.find(label);
    if (at == std::string::npos) return "";
    const std::size_t end = output.find('\n', at);
    std::string text = output.substr(at + label.size(), end == std::string::npos ? end : end + 1 - at - label.size());
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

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
                                 "at exit: WGL_ARB_pbuffer 1\n", "at exit: GL_BRISEL_not_an_extension 0\n"}) {
            EXPECT_NE(child.output.find(line), std::string::npos) << "no line \"" << line << "\" in:\n"
                                                                 << child.output;
        }
        // The text the first query left, whole, at exit too.
        const std::string before = TextAfter(child.output, "error text before exit: ");
        EXPECT_EQ(before.rfind("Failed to install extension <", 0), 0u) << child.output;
        EXPECT_EQ(TextAfter(child.output, "error text at exit: "), before) << child.output;
    }
}

}  // namespace

TEST(ProcessExit, DllLoadedBeforeBriselQueriesAfterItsUnload) { ExpectAnswersAtExit("early", 0, 1); }

TEST(ProcessExit, DllLoadedAfterBriselQueriesBeforeItsUnload) { ExpectAnswersAtExit("late", 0, 1); }

TEST(ProcessExit, DllLoadedBeforeBriselQueriesAfterThreadsEndedMidQuery) { ExpectAnswersAtExit("early", 4, 3); }

TEST(ProcessExit, DllLoadedAfterBriselQueriesAfterThreadsEndedMidQuery) { ExpectAnswersAtExit("late", 4, 3); }
