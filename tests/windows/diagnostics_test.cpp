// With BRISEL_DEBUG set when the library loads, the first call of each
// function whose slot is empty writes one line naming it and why its slot may
// be empty; without it, nothing is written. A probe process loads the
// library with the variable set or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace {

constexpr DWORD kLimitMs = 60000;

#ifdef BRISEL_COMPLETE_TABLE
const char kLibrary[] = "Brisel46.dll";
const char kPrefix[] = "Brisel46: ";
#else
const char kLibrary[] = "Brisel.dll";
const char kPrefix[] = "Brisel: ";
#endif

std::size_t CountOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

ChildRun RunProbe(const char* debug) {
    SetEnvironmentVariableA("BRISEL_DEBUG", debug);
    const ChildRun child = RunChild("brisel_diagnostics_probe.exe", kLibrary, kLimitMs);
    SetEnvironmentVariableA("BRISEL_DEBUG", nullptr);
    EXPECT_TRUE(child.started);
    EXPECT_TRUE(child.ended) << child.output;
    EXPECT_EQ(child.exit_code, 0u) << child.output;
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
    std::vector<std::string> texts;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string program(path, length);
    program = program.substr(0, program.find_last_of("\\/") + 1) + "brisel_diagnostics_probe.exe";
    std::string command = "\"" + program + "\" " + kLibrary;
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    SetEnvironmentVariableA("BRISEL_DEBUG", "1");
    const BOOL started = CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                                        DEBUG_ONLY_THIS_PROCESS, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA("BRISEL_DEBUG", nullptr);
    EXPECT_TRUE(started) << "GetLastError " << GetLastError();
    if (!started) return texts;
    const ULONGLONG deadline = GetTickCount64() + kLimitMs;
    for (bool running = true; running && GetTickCount64() < deadline;) {
        DEBUG_EVENT event;
        if (!WaitForDebugEvent(&event, 1000)) continue;
        DWORD status = DBG_CONTINUE;
        switch (event.dwDebugEventCode) {
        case OUTPUT_DEBUG_STRING_EVENT: {
            const OUTPUT_DEBUG_STRING_INFO& info = event.u.DebugString;
            std::string text(info.nDebugStringLength, '\0');
            SIZE_T read = 0;
            if (!info.fUnicode && ReadProcessMemory(process.hProcess, info.lpDebugStringData, &text[0], text.size(), &read)) {
                text.resize(text.find('\0') == std::string::npos ? read : text.find('\0'));
                texts.push_back(text);
            }
            break;
        }
        case EXCEPTION_DEBUG_EVENT:
            // The loader's breakpoint is the debugger's; anything else is the probe's.
            if (event.u.Exception.ExceptionRecord.ExceptionCode != EXCEPTION_BREAKPOINT) status = DBG_EXCEPTION_NOT_HANDLED;
            break;
        case CREATE_PROCESS_DEBUG_EVENT:
            CloseHandle(event.u.CreateProcessInfo.hFile);
            break;
        case LOAD_DLL_DEBUG_EVENT:
            CloseHandle(event.u.LoadDll.hFile);
            break;
        case EXIT_PROCESS_DEBUG_EVENT:
            running = false;
            break;
        default:
            break;
        }
        ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
    }
    DWORD exit_code = STILL_ACTIVE;
    GetExitCodeProcess(process.hProcess, &exit_code);
    EXPECT_EQ(exit_code, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return texts;
}

TEST(EmptySlotDiagnostics, ADebuggerIsHandedTheSameLines) {
    const std::vector<std::string> texts = DebuggerTexts();
    std::vector<std::string> ours;
    for (const std::string& text : texts) {
        if (text.rfind(kPrefix, 0) == 0) ours.push_back(text);
    }
    ASSERT_EQ(ours.size(), 3u);
    EXPECT_EQ(ours[0].rfind(std::string(kPrefix) + "glCreateProgram called while its slot is empty: ", 0), 0u) << ours[0];
    EXPECT_EQ(ours[0].back(), '\n');
}

}  // namespace
