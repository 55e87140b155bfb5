// The output of the Windows test programs, linked into each. Under Wine it
// goes to a pipe or a file, which the C runtime fills through a buffer that
// a crash throws away: unbuffered, all that was written before a crash is in
// the log. A crash, an abort or an exit in the middle of a test names the
// test, with the exception code and where it happened, and the program ends
// with its result once the result is written.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

LPTOP_LEVEL_EXCEPTION_FILTER next_filter;

// Through WriteFile: a crash inside the C runtime may hold its stream lock.
void Say(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
}

// "Suite.Name", or null outside any test.
const char* CurrentTest(char* name, std::size_t size) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return nullptr;
    std::snprintf(name, size, "%s.%s", test->test_suite_name(), test->name());
    return name;
}

void SayWhatEnded(const char* tag, const char* what) {
    char test[256], line[768];
    const char* name = CurrentTest(test, sizeof test);
    std::snprintf(line, sizeof line, "\n%s %s %s\n", tag, name ? name : "(outside any test)", what);
    Say(line);
}

LONG WINAPI NameTheCrash(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    char module_path[MAX_PATH] = "an unknown module";
    HMODULE module = nullptr;
    std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(record.ExceptionAddress);
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(record.ExceptionAddress), &module) &&
        GetModuleFileNameA(module, module_path, sizeof module_path)) {
        offset -= reinterpret_cast<std::uintptr_t>(module);
    }
    const char* slash = std::strrchr(module_path, '\\');
    char what[512];
    std::snprintf(what, sizeof what, "crashed: exception 0x%08lx at %s+0x%llx",
                  static_cast<unsigned long>(record.ExceptionCode), slash ? slash + 1 : module_path,
                  static_cast<unsigned long long>(offset));
    SayWhatEnded("[  CRASHED ]", what);
    return next_filter ? next_filter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

void NameTheAbort(int) { SayWhatEnded("[  ABORTED ]", "called abort()"); }

void NameTheExit() {
    char test[256];
    if (CurrentTest(test, sizeof test)) SayWhatEnded("[  EXITED  ]", "ended the program with exit()");
}

// Ends the program as soon as its result is written. When a Windows process
// has ended, Wine's server gives its Unix process about a second to go and
// then kills it; the Unix libraries' teardown at exit (Mesa's among them) can
// take longer on a loaded machine, and the exit status would then be that
// kill instead of the result. The tests of how a process exits run probes of
// their own.
class EndWithTheResult : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit_test) override {
        TerminateProcess(GetCurrentProcess(), unit_test.Passed() ? 0 : 1);
    }
};

struct Installer {
    Installer() {
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        next_filter = SetUnhandledExceptionFilter(NameTheCrash);
        std::signal(SIGABRT, NameTheAbort);
        std::atexit(NameTheExit);
        testing::UnitTest::GetInstance()->listeners().Append(new EndWithTheResult);
    }
} installer;

}  // namespace
