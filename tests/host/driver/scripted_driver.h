#pragma once
// A substitute for the OpenGL runtime and WGL in the host build. It defines
// glGetString, wglGetProcAddress and wglGetCurrentDC, answers them from what a
// test scripted, and logs every call in order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"

namespace scripted {

struct DriverCall {
    std::string op;   // "glGetString", "wglGetProcAddress", "wglGetCurrentDC", "wglGetExtensionsStringARB"
    std::string arg;  // the name looked up, the token in hex, or the device context in hex

    bool operator==(const DriverCall& other) const { return op == other.op && arg == other.arg; }
};

// Back to a driver with no context: every string null, no name resolves, no
// WGL list, no lookup observer, an empty log.
void Reset();

// What glGetString answers for a token; nullopt answers null.
void SetString(GLenum token, std::optional<std::string> text);
void SetGlExtensions(std::optional<std::string> list);

// nullopt: wglGetExtensionsStringARB does not resolve. A list: it resolves
// and returns the list. ReturnNullWglExtensions: it resolves and returns null.
void SetWglExtensions(std::optional<std::string> list);
void ReturnNullWglExtensions();

// The raw value wglGetProcAddress answers for a name (0 by default). Values
// such as 1 or -1 model drivers that answer garbage for missing names. A value
// set for "wglGetExtensionsStringARB" replaces the scripted WGL entry point.
void SetLookupAnswer(const std::string& name, std::intptr_t value);
void Resolve(const std::string& name, DriverProc address);
// Every name answers a distinct, non-callable non-null value, except those
// listed in `except`.
void ResolveEverything(std::vector<std::string> except = {});
void ResolveNothing();

// Called at the start of every wglGetProcAddress call, with its name, until
// replaced or Reset (null: none).
using LookupObserver = void (*)(const char* name);
void ObserveLookups(LookupObserver observer);

void SetCurrentDC(HDC dc);

std::vector<DriverCall> Log();
void ClearLog();
// Whether calls are logged (they are after Reset). Long runs turn it off, so
// the log does not grow with every pass.
void KeepLog(bool keep);
// The names handed to wglGetProcAddress, in order.
std::vector<std::string> LookedUpNames();
std::size_t CountOf(const std::string& op);

// Whether the calling thread is inside one of the driver's functions: the
// driver's own allocations (its log) are not the library's.
bool InsideDriverCall();

}  // namespace scripted
