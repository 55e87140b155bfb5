#pragma once
// A call made by a trampoline that keeps the caller safe from its callee and
// records what the callee left behind: the result registers, where the stack
// pointer ended, and the x87 state before and after. A stdcall callee that
// pops the wrong number of bytes, or one that pushes onto the x87 stack when
// it should not (or does not when it should), is reported instead of
// wrecking the program.

#include <cstddef>
#include <cstdint>

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// Offsets the trampoline's assembly writes to.
#define RECORD_RESULT 0
#define RECORD_XMM0 8
#define RECORD_STACK_MOVED 16
#define RECORD_X87_BEFORE 24
#define RECORD_X87_AFTER 132

struct CallRecord {
    // edx:eax on 32-bit, rax on 64-bit, as the callee left them.
    std::uint64_t result;
    // The low half of xmm0 (64-bit).
    std::uint64_t xmm0;
    // How many bytes from where the callee had to leave it the stack pointer
    // ended: stdcall pops exactly the arguments, on 64-bit the caller does.
    std::int32_t stack_moved;
    std::uint32_t unused;
    // FNSAVE images of the x87 unit.
    unsigned char x87_before[108];
    unsigned char x87_after[108];
};
static_assert(offsetof(CallRecord, result) == RECORD_RESULT && offsetof(CallRecord, xmm0) == RECORD_XMM0 &&
              offsetof(CallRecord, stack_moved) == RECORD_STACK_MOVED &&
              offsetof(CallRecord, x87_before) == RECORD_X87_BEFORE &&
              offsetof(CallRecord, x87_after) == RECORD_X87_AFTER);

// What the result registers hold when the callee starts: a callee that
// leaves one untouched leaves this behind (edx the high half on 32-bit).
inline constexpr std::uint64_t ResultPattern = 0xA5A5A5A55A5A5A5Aull;
#define RESULT_PATTERN_LOW "0x5A5A5A5A"
#define RESULT_PATTERN_HIGH "0xA5A5A5A5"
#define RESULT_PATTERN "0xA5A5A5A55A5A5A5A"

// Calls `function` with `argument_bytes` bytes of zero arguments on the stack
// (on 64-bit: the four register arguments zero too, and the bytes include the
// shadow space) and fills `record`. The x87 state is put back afterwards.
extern "C" void CallRecorded(FARPROC function, unsigned argument_bytes, CallRecord* record);

// The x87 stack's top register (0-7): a push lowers it by one.
inline int X87Top(const unsigned char* image) { return (image[4] | image[5] << 8) >> 11 & 7; }

// The status word's invalid-operation and stack-fault flags: a pop from an
// empty stack or a push onto a full one sets them.
inline int X87StackFaults(const unsigned char* image) { return image[4] & 0x41; }

// The 80-bit value of st(0).
inline const unsigned char* X87St0(const unsigned char* image) { return image + 28; }
