// A test program that ends in each of the ways a Windows test can end badly,
// one test per way, each run alone by tests/windows/check_wine_run.py through
// scripts/wine-run.sh, which checks that the log names the test and the cause.

#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

TEST(WineRunProbe, Passes) {
    std::printf("a line on stdout\n");
    std::fprintf(stderr, "a line on stderr\n");
}

TEST(WineRunProbe, WritesThroughANullPointer) {
    // No newline: a buffered stream would lose this with the crash.
    std::printf("about to write through a null pointer");
    *static_cast<int volatile*>(nullptr) = 1;
}

TEST(WineRunProbe, Aborts) { std::abort(); }

TEST(WineRunProbe, ExitsInTheMiddle) { std::exit(7); }

TEST(WineRunProbe, WaitsToBeKilled) {
    std::printf("waiting to be killed\n");
    Sleep(120000);
}

// Starts a copy of this program that keeps the Wine session going after this
// one has ended, and holds none of its handles.
TEST(WineRunProbe, LeavesAProcessBehind) {
    char path[MAX_PATH];
    ASSERT_NE(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
    std::string command = std::string("\"") + path + "\" --gtest_filter=WineRunProbe.Lingers";
    std::vector<char> command_line(command.begin(), command.end());
    command_line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(path, command_line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr,
                               nullptr, &startup, &process))
        << "GetLastError " << GetLastError();
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

TEST(WineRunProbe, Lingers) { Sleep(40000); }

// The Linux personality of this process, read through Wine's drive of the
// Unix root.
TEST(WineRunProbe, PrintsItsPersonality) {
    std::FILE* file = std::fopen("Z:\\proc\\self\\personality", "r");
    ASSERT_NE(file, nullptr);
    char text[32] = {};
    ASSERT_NE(std::fgets(text, sizeof text, file), nullptr);
    std::fclose(file);
    std::printf("personality %s", text);
}
