// The checking mode, BRISEL_DEBUG=gl, in a program built with no knowledge of
// it: each planted mistake gives exactly the lines it must, naming the call
// that raised it with its arguments; calls between glBegin and glEnd read no
// error; the program's own glGetError and debug callback still see theirs;
// and without the variable nothing is written.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "debugged_child.h"

namespace {

constexpr DWORD kLimitMs = 60000;

#ifdef BRISEL_COMPLETE_TABLE
const char kProbe[] = "brisel46_checking_probe.exe";
const std::string kLibrary = "Brisel46";
#else
const char kProbe[] = "brisel_checking_probe.exe";
const std::string kLibrary = "Brisel";
#endif

struct Probe {
    std::string output;
    std::vector<std::string> lines;  // the library's, in order
    std::vector<std::string> threads;
    std::string own_errors;          // what the program's own glGetError loop saw
};

Probe RunProbe(const std::string& arguments, const char* debug) {
    SetEnvironmentVariableA("BRISEL_DEBUG", debug);
    const ChildRun child = RunChild(kProbe, arguments, kLimitMs);
    SetEnvironmentVariableA("BRISEL_DEBUG", nullptr);
    EXPECT_TRUE(child.started);
    EXPECT_TRUE(child.ended) << child.output;
    EXPECT_EQ(child.exit_code, 0u) << child.output;
    Probe probe;
    probe.output = child.output;
    std::size_t at = 0;
    while (at < child.output.size()) {
        std::size_t end = child.output.find('\n', at);
        if (end == std::string::npos) end = child.output.size();
        std::string line = child.output.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kLibrary + ": ", 0) == 0) probe.lines.push_back(line.substr(kLibrary.size() + 2));
        if (line.rfind("probe: thread ", 0) == 0) probe.threads.push_back(line.substr(14));
        if (line.rfind("probe: own glGetError ", 0) == 0) probe.own_errors = line.substr(22);
        at = end + 1;
    }
    return probe;
}

// What ends every line: the call's number, the thread, the context's kind,
// and the driver's message where there is one.
std::string Named(const std::string& context) { return ", call [0-9]+ on thread [0-9]+, " + context + " context"; }
std::string Tail(const std::string& context) { return Named(context) + "(: .+)?"; }

struct Mistake {
    const char* profile;
    const char* mistake;
    std::vector<std::string> lines;  // patterns of the library's lines, in order
    const char* own_errors;
};

const std::string kLegacy = Tail("4\\.5 compatibility");
const std::string kCore = Tail("4\\.5 core debug");
const std::string kNotThrough = "raised earlier by a call that did not pass through " + kLibrary;

const Mistake kMistakes[] = {
    {"legacy", "none", {}, "0x0"},
    // A bad enum through a function of the library.
    {"legacy", "bad_enum", {"GL_INVALID_ENUM in glBindBuffer\\(GL_ARRAY_BUFFER_BINDING, 7\\)" + kLegacy}, "0x500 0x0"},
    {"core", "bad_enum", {"GL_INVALID_ENUM in glBindBuffer\\(GL_ARRAY_BUFFER_BINDING, 7\\)" + kCore}, "0x500 0x0"},
    // An invalid operation: a uniform with no program in use.
    {"legacy", "uniform_without_program", {"GL_INVALID_OPERATION in glUniform1f\\(0, 1\\.5\\)" + kLegacy},
     "0x502 0x0"},
    // OpenGL 1.1 calls, through the program's own imports of opengl32.dll.
    {"legacy", "enable", {"GL_INVALID_ENUM in glEnable\\(0xFFFF\\)" + kLegacy}, "0x500 0x0"},
    {"legacy", "clear_bits",
     {"GL_INVALID_VALUE in glClear\\(GL_DEPTH_BUFFER_BIT \\| GL_COLOR_BUFFER_BIT \\| 0x8\\)" + kLegacy}, "0x501 0x0"},
    {"core", "draw_without_vertex_array", {"GL_INVALID_OPERATION in glDrawArrays\\(GL_TRIANGLES, 0, 3\\)" + kCore},
     "0x502 0x0"},
    // Two errors pending at once: one the mode read and holds for the
    // program, one raised where the mode cannot see, named at the next call.
    {"legacy", "two_pending",
     {"GL_INVALID_ENUM in glEnable\\(0xFFFF\\)" + kLegacy,
      "GL_INVALID_VALUE pending before glBlendColor\\(0\\.25, 0\\.5, 0\\.75, 1\\)" + Named("4\\.5 compatibility") +
          ": " + kNotThrough + ".*"},
     "0x500 0x501 0x0"},
    // A debug callback the program set where the mode could not see it.
    {"legacy", "callback_set_behind", {"GL_INVALID_ENUM in glBindBuffer\\(GL_ARRAY_BUFFER_BINDING, 7\\)" + kLegacy},
     "0x500 0x0"},
    // Between glBegin and glEnd nothing reads an error: no report, nothing left.
    {"legacy", "begin_end", {}, "0x0"},
    // An error raised between them is named at glEnd.
    {"legacy", "error_inside_begin_end",
     {"GL_INVALID_OPERATION raised between glBegin \\(call [0-9]+\\) and glEnd\\(\\)" + kLegacy}, "0x502 0x0"},
};

class CheckingMode : public ::testing::TestWithParam<Mistake> {};

// The same lines whether the driver's debug output tells the mode of each
// error (gl, under Mesa) or the mode reads glGetError around each call.
TEST_P(CheckingMode, EachMistakeGivesItsOwnLinesAndTheProgramStillSeesItsErrors) {
    const Mistake& mistake = GetParam();
    for (const char* debug : {"gl", "gl,geterror"}) {
        const Probe probe = RunProbe(std::string(mistake.profile) + " " + mistake.mistake, debug);
        ASSERT_EQ(probe.lines.size(), mistake.lines.size()) << debug << "\n" << probe.output;
        ASSERT_FALSE(probe.threads.empty()) << probe.output;
        for (std::size_t i = 0; i < mistake.lines.size(); ++i) {
            EXPECT_TRUE(std::regex_match(probe.lines[i], std::regex(mistake.lines[i]))) << debug << ": " << probe.lines[i];
            EXPECT_NE(probe.lines[i].find("on thread " + probe.threads[0] + ","), std::string::npos) << probe.lines[i];
        }
        EXPECT_EQ(probe.own_errors, mistake.own_errors) << debug << "\n" << probe.output;
    }
}

INSTANTIATE_TEST_SUITE_P(Planted, CheckingMode, ::testing::ValuesIn(kMistakes),
                         [](const ::testing::TestParamInfo<Mistake>& info) {
                             return std::string(info.param.profile) + "_" + info.param.mistake;
                         });

TEST(CheckingModeAlongside, TheDriversMessageComesOnTheLine) {
    for (const char* profile : {"legacy", "core"}) {
        const Probe probe = RunProbe(std::string(profile) + " bad_enum", "gl");
        ASSERT_EQ(probe.lines.size(), 1u) << probe.output;
        EXPECT_TRUE(std::regex_match(probe.lines[0], std::regex(".* context: .+"))) << probe.lines[0];
    }
}

TEST(CheckingModeAlongside, TheProgramsOwnDebugCallbackIsStillCalled) {
    for (const char* profile : {"legacy", "core"}) {
      for (const char* debug : {"gl", "gl,geterror"}) {
        const Probe probe = RunProbe(std::string(profile) + " own_callback", debug);
        ASSERT_EQ(probe.lines.size(), 1u) << probe.output;
        EXPECT_EQ(probe.lines[0].find("GL_INVALID_ENUM in glEnable(0xFFFF), call "), 0u) << probe.lines[0];
        EXPECT_NE(probe.output.find("probe: own callback calls 1"), std::string::npos) << probe.output;
        EXPECT_EQ(probe.own_errors, "0x500 0x0") << probe.output;
      }
    }
}

TEST(CheckingModeAlongside, TwoThreadsWithTwoContextsAtOnceEachGetTheirOwnLine) {
    const Probe probe = RunProbe("threads bad_enum", "gl");
    ASSERT_EQ(probe.threads.size(), 3u) << probe.output;
    ASSERT_EQ(probe.lines.size(), 2u) << probe.output;
    std::set<std::string> named;
    for (const std::string& line : probe.lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, std::regex("GL_INVALID_ENUM in glBindBuffer\\(GL_ARRAY_BUFFER_BINDING, "
                                                             "7\\), call [0-9]+ on thread ([0-9]+), .*")))
            << line;
        named.insert(match[1]);
    }
    EXPECT_EQ(named, (std::set<std::string>{probe.threads[1], probe.threads[2]})) << probe.output;
}

TEST(CheckingModeAlongside, WithoutTheVariableNothingIsWrittenAndTheProgramSeesTheDriversErrors) {
    for (const char* debug : {static_cast<const char*>(nullptr), "0", "1"}) {
        const Probe probe = RunProbe("legacy two_pending", debug);
        EXPECT_TRUE(probe.lines.empty() || std::string(debug ? debug : "") == "1") << probe.output;
        // Mesa keeps the first error alone until it is read.
        EXPECT_EQ(probe.own_errors, "0x500 0x0") << probe.output;
    }
}

TEST(CheckingModeHooks, TheProgramsReportCallbackReceivesEachReportInPlaceOfTheLine) {
#ifndef BRISEL_COMPLETE_TABLE
    GTEST_SKIP() << "Brisel46.dll's export alone";
#endif
    const Probe probe = RunProbe("legacy report_callback", "gl");
    EXPECT_TRUE(probe.lines.empty()) << probe.output;
    EXPECT_NE(probe.output.find("probe: reports GL_INVALID_ENUM glBindBuffer(GL_ARRAY_BUFFER_BINDING, 7) pending 0 "
                                "message yes; GL_INVALID_VALUE glBlendColor(0.25, 0.5, 0.75, 1) pending 1 message yes; "),
              std::string::npos)
        << probe.output;
}

// A debugger is handed each line; with break, it also stops at each error,
// and the program goes on when it continues.
TEST(CheckingModeHooks, ADebuggerIsHandedTheLineAndStopsAtEachErrorWithBreak) {
    for (const char* debug : {"gl", "gl,break"}) {
        SetEnvironmentVariableA("BRISEL_DEBUG", debug);
        const DebuggedRun run = RunUnderDebugger(kProbe, "legacy two_pending", kLimitMs);
        SetEnvironmentVariableA("BRISEL_DEBUG", nullptr);
        ASSERT_TRUE(run.started);
        EXPECT_TRUE(run.ended);
        EXPECT_EQ(run.exit_code, 0u);
        std::vector<std::string> ours;
        for (const std::string& text : run.texts) {
            if (text.rfind(kLibrary + ": ", 0) == 0) ours.push_back(text);
        }
        ASSERT_EQ(ours.size(), 2u) << debug;
        EXPECT_EQ(ours[0].rfind(kLibrary + ": GL_INVALID_ENUM in glEnable(0xFFFF), call ", 0), 0u) << ours[0];
        EXPECT_EQ(ours[0].back(), '\n');
        EXPECT_EQ(run.breakpoints, std::string(debug) == "gl" ? 0u : 2u) << debug;
    }
}

}  // namespace
