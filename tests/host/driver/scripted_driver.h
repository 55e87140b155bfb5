#pragma once
// A substitute for the OpenGL runtime and WGL in the host build. It defines
// glGetString, glGetIntegerv, wglGetProcAddress, wglGetCurrentDC and
// wglGetCurrentContext (and glGetError, which the library never calls),
// answers them from what a test scripted, and logs every call but glGetError
// in order.
//
// Once a GL_VERSION is scripted, the driver keeps its error flag as a real
// one does: asking for what that version and the scripted profile and flags
// lack records GL_INVALID_ENUM (GL_INVALID_VALUE for an index past the count),
// answers null or leaves the value alone, and calls the debug callback.
// Without a version no call records an error.

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/driver.h"

namespace scripted {

struct DriverCall {
    // "glGetString", "glGetIntegerv", "glGetStringi", "wglGetProcAddress",
    // "wglGetCurrentDC", "wglGetCurrentContext", "wglGetExtensionsStringARB"
    // or "wglGetExtensionsStringEXT"
    std::string op;
    // The name looked up, the token in hex ("0x1f03 2" with glGetStringi's
    // index), or the device context or context handle in hex.
    std::string arg;

    bool operator==(const DriverCall& other) const { return op == other.op && arg == other.arg; }
};

// For readable test failures.
inline std::ostream& operator<<(std::ostream& out, const DriverCall& call) {
    return out << call.op << "(" << call.arg << ")";
}

// Back to a driver with nothing scripted: every string null, no name
// resolves, no WGL list, no lookup observer, an empty log, no device context
// and FirstContext() current.
void Reset();

// What glGetString answers for a token; nullopt answers null.
void SetString(GLenum token, std::optional<std::string> text);
void SetGlExtensions(std::optional<std::string> list);

// nullopt: wglGetExtensionsStringARB does not resolve. A list: it resolves
// and returns the list. ReturnNullWglExtensions: it resolves and returns null.
void SetWglExtensions(std::optional<std::string> list);
void ReturnNullWglExtensions();
// The same for wglGetExtensionsStringEXT, which takes no device context and
// which some drivers offer in place of the ARB form (nullopt by default).
void SetWglExtensionsExt(std::optional<std::string> list);

// The names glGetStringi(GL_EXTENSIONS, i) answers, as a core-profile context
// lists them; a nullopt element answers null for its index. nullopt for the
// whole list: glGetStringi does not resolve (the default).
using IndexedNames = std::vector<std::optional<std::string>>;
void SetIndexedExtensions(std::optional<IndexedNames> names);
// What glGetIntegerv(GL_NUM_EXTENSIONS) stores: by default the number of
// indexed names, and nothing at all (as a pre-3.0 context) when there are none.
void SetExtensionCount(std::optional<GLint> count);

// GL_CONTEXT_PROFILE_MASK (OpenGL 3.2) and GL_CONTEXT_FLAGS (3.0): 0 unless
// set. With a version scripted, glGetString(GL_EXTENSIONS) fails in a core
// profile, a forward-compatible context, and a 3.1 context whose indexed
// names lack GL_ARB_compatibility.
constexpr GLint CoreProfileBit = 0x1, CompatibilityProfileBit = 0x2;
constexpr GLint ForwardCompatibleBit = 0x1;
void SetProfileMask(GLint mask);
void SetContextFlags(GLint flags);

// A synchronous debug callback: called with the error on the thread whose
// call recorded it, inside that call (null: none).
using DebugCallback = void (*)(GLenum error);
void SetDebugCallback(DebugCallback callback);

// The raw value wglGetProcAddress answers for a name (0 by default). Values
// such as 1 or -1 model drivers that answer garbage for missing names. A value
// set for "wglGetExtensionsStringARB" or "glGetStringi" replaces the scripted
// entry point.
void SetLookupAnswer(const std::string& name, std::intptr_t value);
void Resolve(const std::string& name, DriverProc address);
// Every name answers a distinct, non-callable non-null value, except those
// listed in `except`, which answer null. wglGetExtensionsStringARB, its EXT
// form and glGetStringi still answer only while a list is scripted for them
// (and are refused too when listed in `except`).
void ResolveEverything(std::vector<std::string> except = {});
void ResolveNothing();

// Called at the start of every wglGetProcAddress call, with its name, until
// replaced or Reset (null: none).
using LookupObserver = void (*)(const char* name);
void ObserveLookups(LookupObserver observer);
// Called at the start of every logged driver call, with its op (as in
// DriverCall), outside the driver's lock, so it may call into the library:
// a driver that calls back into the application.
using CallObserver = void (*)(const char* op);
void ObserveCalls(CallObserver observer);

void SetCurrentDC(HDC dc);

// What wglGetCurrentContext answers; nullptr: no context is current. The
// scripted lookups answer whatever context is current, so that, by default,
// one is: FirstContext(). One current context for every thread.
void SetCurrentContext(HGLRC context);
HGLRC FirstContext();
// What wglGetCurrentContext answers on the calling thread alone, whatever
// SetCurrentContext says (nullopt: back to that).
void SetCurrentContextOnThisThread(std::optional<HGLRC> context);
// Makes another context current: a context handle and a GL_RENDERER text no
// context had before (the device context and GL_VERSION stay). A pass under it may find entries the last
// context lacked.
void MakeAnotherContextCurrent();

std::vector<DriverCall> Log();
void ClearLog();
// Whether calls are logged (they are after Reset). Long runs turn it off, so
// the log does not grow with every pass.
void KeepLog(bool keep);
// The names handed to wglGetProcAddress, in order.
std::vector<std::string> LookedUpNames();
std::size_t CountOf(const std::string& op);
std::size_t CountOf(const std::string& op, const std::string& arg);

// A driver whose every answer a program chooses, call by call, as the driver
// fuzzer does: while a source is set, each driver function returns what the
// source says, logs nothing and reads nothing scripted.
class AnswerSource {
public:
    virtual const GLubyte* String(GLenum token) = 0;
    virtual void Integer(GLenum token, GLint* value) = 0;
    virtual const GLubyte* IndexedString(GLenum token, GLuint index) = 0;
    virtual PROC Lookup(const char* name) = 0;
    virtual HDC CurrentDC() = 0;
    virtual HGLRC CurrentContext() = 0;
    virtual const char* WglExtensions(HDC dc) = 0;
    virtual const char* WglExtensionsExt() = 0;

protected:
    ~AnswerSource() = default;
};
// Null: back to the script. Reset clears it too.
void DrawAnswersFrom(AnswerSource* source);
// The driver's own glGetStringi, wglGetExtensionsStringARB and
// wglGetExtensionsStringEXT, for a source to hand out (they ask the source in
// turn); null for any other name.
PROC EntryPointOf(const std::string& name);

// Whether the calling thread is inside one of the driver's functions: the
// driver's own allocations (its log) are not the library's.
bool InsideDriverCall();

}  // namespace scripted
