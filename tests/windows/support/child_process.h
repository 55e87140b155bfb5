#pragma once
// Runs a program of this program's own folder as a child process, with its
// standard output and error captured, and ends it when it runs past a time
// limit: for tests of what happens while a process exits.

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

struct ChildRun {
    bool started = false;
    bool ended = false;  // by itself, within the limit
    DWORD exit_code = 0;
    std::string output;
};

// `program` is a file name in this program's folder.
ChildRun RunChild(const std::string& program, const std::string& arguments, DWORD limit_ms);
