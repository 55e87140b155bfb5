#pragma once
// What every checking wrapper does around its driver call: the errors already
// pending are read first and reported as such, then the call, then the errors
// it raised. Nothing between glBegin and glEnd reads an error.

#include <cstdint>
#include <initializer_list>
#include <type_traits>

#include "platform/driver.h"

enum class ArgumentKind : std::uint8_t { Enum, Bits, Bool, Signed, Unsigned, Float, Double, Pointer };

// One argument of a call, as it was passed, for a report.
struct ArgumentValue {
    ArgumentKind kind;
    std::uint16_t group;  // the registry's enum group, or NoEnumGroup
    std::uint64_t bits;
};

constexpr std::uint16_t NoEnumGroup = 0xFFFF;

template <class T>
inline ArgumentValue CheckValue(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return {ArgumentKind::Pointer, NoEnumGroup, reinterpret_cast<std::uintptr_t>(value)};
    } else if constexpr (std::is_same_v<T, float>) {
        std::uint32_t bits;
        __builtin_memcpy(&bits, &value, sizeof bits);
        return {ArgumentKind::Float, NoEnumGroup, bits};
    } else if constexpr (std::is_same_v<T, double>) {
        std::uint64_t bits;
        __builtin_memcpy(&bits, &value, sizeof bits);
        return {ArgumentKind::Double, NoEnumGroup, bits};
    } else if constexpr (std::is_signed_v<T>) {
        return {ArgumentKind::Signed, NoEnumGroup, static_cast<std::uint64_t>(static_cast<std::int64_t>(value))};
    } else {
        return {ArgumentKind::Unsigned, NoEnumGroup, static_cast<std::uint64_t>(value)};
    }
}

#define CHECK_VALUE(argument) CheckValue(argument)
#define CHECK_ENUM(group, argument) ArgumentValue{ArgumentKind::Enum, group, static_cast<std::uint64_t>(argument)}
#define CHECK_BITS(group, argument) ArgumentValue{ArgumentKind::Bits, group, static_cast<std::uint64_t>(argument)}
#define CHECK_BOOL(argument) ArgumentValue{ArgumentKind::Bool, NoEnumGroup, static_cast<std::uint64_t>(argument)}
#define CHECK_VALUES(...) __VA_ARGS__

// Distinct GL error codes, in the order they were read.
struct ErrorList {
    GLenum codes[8];
    unsigned count;

    void Add(GLenum code) {
        for (unsigned i = 0; i < count; ++i) {
            if (codes[i] == code) return;
        }
        if (count < 8) codes[count++] = code;
    }
    GLenum Take() {
        const GLenum code = codes[0];
        for (unsigned i = 1; i < count; ++i) codes[i - 1] = codes[i];
        --count;
        return code;
    }
};

// A GLDEBUGPROC (GLDEBUGPROCARB has the same form).
using MessageCallbackFn = void(APIENTRY*)(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                          const char* message, const void* user);

// The mode's record of a context whose driver's debug output tells it of
// each error: its own callback is installed there, synchronous, and calls
// the program's.
struct WatchedContext {
    HGLRC context;
    MessageCallbackFn program_callback;
    const void* program_user;
};

// The mode's record of one thread, made at its first checked call.
struct ThreadCheck {
    std::uint64_t calls;       // the thread's checked calls so far
    std::uint64_t begin_call;  // the number of its open glBegin
    HGLRC context;             // current at its last checked call
    bool inside_begin_end;
    bool reporting;            // a report is under way: calls from a callback go unchecked
    ErrorList met_pending;     // pending when the thread met its context
    ErrorList pending;         // read before the call under way
    ErrorList raised;          // read after it
    ErrorList held;            // read by the mode, not yet by the program's glGetError
    DriverProc message_log;    // glGetDebugMessageLog(ARB) where the context offers it
    char context_kind[48];     // "4.5 core"
    // Where the context is watched: the driver's error messages during the
    // call under way, and whether one came while no checked call was under
    // way (an error of a call that did not pass through the library).
    WatchedContext* watch;
    bool probing;            // the mode is trying whether the driver tells of errors
    unsigned probe_messages;
    bool in_call;
    bool outside_error;
    unsigned error_messages;
    char message[512];  // the driver's last error message, "" before any
    char pending_message[512];  // the driver's message of what was pending
};

// The thread's record, after its context was looked at; null without memory
// or while a report is under way.
ThreadCheck* CurrentThreadCheck();
// Counts the call and reads the errors pending before it. Null: no check
// (between glBegin and glEnd, no context current, a report under way).
ThreadCheck* BeginCheckedCall();
// Reads the errors the call raised; whether there is anything to report,
// pending before the call or raised by it.
bool EndCheckedCall(ThreadCheck* thread);

enum class ErrorsRead { PendingBefore, RaisedBy, RaisedBetweenBeginAndEnd };
// One report for each error read (the thread's pending or raised list), each
// then held for the program's own glGetError.
void ReportErrors(ThreadCheck* thread, ErrorsRead which, const char* function,
                  std::initializer_list<ArgumentValue> arguments);

// Keeps the driver's message of the errors just read as pending, apart from
// those the call will raise.
void KeepPendingMessage(ThreadCheck* thread);
// glGetError, opengl32.dll's own, as the mode reads it.
GLenum DriverError();
// After glEnd: whether the calls since glBegin may have raised an error, and
// the errors read if so.
bool EndOfBeginEnd(ThreadCheck* thread);
// Where the current context is watched, the program's debug callback becomes
// the one the mode's own calls; false: the driver's is to be set as asked.
bool KeepProgramsMessageCallback(MessageCallbackFn callback, const void* user);
// Before glDisable(cap): the driver's debug output is about to go quiet, and
// the mode reads errors with glGetError again under this context.
void NoteDisable(GLenum cap);

// After a checked call and its driver call: reports what was pending before
// it, then what it raised, each with the call's arguments.
__attribute__((noinline)) void ReportCall(ThreadCheck* thread, const char* function,
                                          std::initializer_list<ArgumentValue> arguments);

// The name of `value` in the registry's `group` or, failing that, any
// enum's name for it; null for a value no enum has.
const char* EnumNameOf(std::uint16_t group, std::uint32_t value);
// For a bitmask group: the name of a member whose value is exactly `bit`.
const char* BitNameOf(std::uint16_t group, std::uint32_t bit);
