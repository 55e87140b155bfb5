#pragma once
// Runs a program of this program's own folder as a debuggee: what it hands
// a debugger (OutputDebugStringA texts, breakpoints) is what a developer
// would see in Visual Studio.

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <vector>

struct DebuggedRun {
    bool started = false;
    bool ended = false;
    DWORD exit_code = STILL_ACTIVE;
    std::vector<std::string> texts;  // OutputDebugStringA's, in order
    unsigned breakpoints = 0;        // besides the loader's first one
};

DebuggedRun RunUnderDebugger(const std::string& program, const std::string& arguments, DWORD limit_ms);
