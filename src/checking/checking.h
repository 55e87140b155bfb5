#pragma once
// The checking mode (BRISEL_DEBUG=gl): every GL error that a call of the
// program raises is named at that call, with its arguments, on the calling
// thread. Switched on as the library loads, by the variable alone; off, none
// of it runs and no slot holds anything of it.

#include <cstdint>

#include "platform/driver.h"

// Built for Windows (the host build has none of it: no_checking.cpp).

// At load: with BRISEL_DEBUG asking for it, a filled slot holds its entry's
// checking wrapper from then on, and the calling modules' imports of
// opengl32.dll's own functions lead to theirs.
void EnableCheckingIfAsked();
// At FreeLibrary: the calling modules' imports lead to opengl32.dll again.
void ReleaseChecking();
bool CheckingEnabled();
// At a thread's end: its record goes.
void ForgetThreadCheck();

// One report, as a program's callback receives it. The texts stay readable
// during the callback only.
struct CheckReport {
    std::uint32_t size;  // of this structure
    GLenum error;
    const char* error_name;  // "GL_INVALID_ENUM"
    const char* function;    // "glBindBuffer"
    const char* arguments;   // "GL_ARRAY_BUFFER, 7"
    const char* message;     // the driver's own, or ""
    const char* line;        // the line written without a callback
    std::uint64_t call;      // the thread's call number
    std::uint32_t thread;
    std::int32_t pending;    // 1: pending before the call, raised by an earlier one
};
using CheckReportCallback = void (*)(const CheckReport* report, void* user);
// A null callback writes the default line again.
void SetCheckReportCallback(CheckReportCallback callback, void* user);
void SetBreakOnCheckedError(bool on);
