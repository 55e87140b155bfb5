// With BRISEL_DEBUG set when the library loads, the first call of each
// function whose slot is empty writes one line naming it and why its slot may
// be empty; without it, nothing is written. A probe process loads the
// library with the variable set or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "debugged_child.h"

namespace {

// RunChild gets this as its limit, and DebuggerTexts uses it as the deadline of its event loop.
constexpr DWORD kLimitMs = 60000;

#ifdef BRISEL_COMPLETE_TABLE
const char kLibrary[] = "Brisel46.dll";
const char kPrefix[] = "Brisel46: ";
#else
const char kLibrary[] = "Brisel.dll";
const char kPrefix[] = "Brisel: ";
#endif

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// The variable is set in this process for the probe to inherit, and a null `debug` removes it. It
// is removed again after the run so that no later test starts with it set.
ChildRun RunProbe(const char* debug) {
    SetEnvironmentVariableA("BRISEL_DEBUG", debug);
    const ChildRun child = RunChild("brisel_diagnostics_probe.exe", kLibrary, kLimitMs);
    SetEnvironmentVariableA("BRISEL_DEBUG", nullptr);
    EXPECT_TRUE(child.started);
    EXPECT_TRUE(child.ended) << child.output;
    EXPECT_EQ(child.exit_code, 0u) << child.output;
    // The probe prints this after its last calls, so a run that stopped early cannot pass as one
    // that wrote no diagnostics.
    EXPECT_NE(child.output.find("probe: called glDepthBoundsEXT"), std::string::npos) << child.output;
    return child;
}

TEST(EmptySlotDiagnostics, OneLineForTheFirstCallOfEachEmptyFunctionAndWhy) {
  // Alone, and beside the checking mode.
  for (const char* debug : {"1", "gl,1"}) {
    SCOPED_TRACE(debug);
    const ChildRun child = RunProbe(debug);
    const std::string& out = child.output;
    EXPECT_EQ(CountOf(out, kPrefix), 3u) << out;
    EXPECT_EQ(CountOf(out, std::string(kPrefix) + "glCreateProgram called while its slot is empty: no query has run "
                                                  "under a current context yet: after wglMakeCurrent or "
                                                  "glfwMakeContextCurrent, call the load call once, briselLoadGL() "
                                                  "(gladLoadGL with the glad headers)"),
              1u)
        << out;
#ifdef BRISEL_COMPLETE_TABLE
    const char* depth_bounds_why = "no context queried so far offers it";
#else
    const char* depth_bounds_why = "the driver did not give it";
#endif
    EXPECT_EQ(CountOf(out, std::string(kPrefix) + "glDepthBoundsEXT called while its slot is empty: " +
                               depth_bounds_why),
              1u)
        << out;
    EXPECT_EQ(CountOf(out, "glStringMarkerGREMEDY called while its slot is empty: "), 1u) << out;
  }
}

TEST(EmptySlotDiagnostics, NothingWithoutTheVariableOrWithItSetToZero) {
    // "gl" is the checking mode alone.
    for (const char* debug : {static_cast<const char*>(nullptr), "0", "gl"}) {
        const ChildRun child = RunProbe(debug);
        EXPECT_EQ(CountOf(child.output, kPrefix), 0u) << child.output;
    }
}

// The texts a debugger of the probe is handed with OutputDebugStringA.
std::vector<std::string> DebuggerTexts() {
    SetEnvironmentVariableA("BRISEL_DEBUG", "1");
    const DebuggedRun run = RunUnderDebugger("brisel_diagnostics_probe.exe", kLibrary, kLimitMs);
    SetEnvironmentVariableA("BRISEL_DEBUG", nullptr);
    EXPECT_TRUE(run.started) << "GetLastError " << GetLastError();
    if (!run.started) return {};
    EXPECT_EQ(run.exit_code, 0u);
    return run.texts;
}

TEST(EmptySlotDiagnostics, ADebuggerIsHandedTheSameLines) {
    const std::vector<std::string> texts = DebuggerTexts();
    std::vector<std::string> ours;
    for (const std::string& text : texts) {
        // Other modules in the probe may send debug strings too; only those that begin with the
        // prefix count.
        if (text.rfind(kPrefix, 0) == 0) ours.push_back(text);
    }
    // Fatal, because the lines below index ours[0]. That one is glCreateProgram's, which the probe
    // calls before anything else.
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_EQ(ours[0].rfind(std::string(kPrefix) + "glCreateProgram called while its slot is empty: ", 0), 0u) << ours[0];
    EXPECT_EQ(ours[0].back(), '\n');
}

}  // namespace
