// Brisel46 as loaded: before any query every forwarder lands in its empty
// slot's stub, which must return the zero of the entry's result type where
// the caller reads it (eax/rax; edx:eax for 64-bit integers on 32-bit; st(0)
// on 32-bit, which the caller pops, and xmm0 on 64-bit for floats), on 32-bit
// pop exactly the prototype's arguments, and leave the x87 stack as it was but
// for a float result. Every call goes through a trampoline that records all
// of that, so a wrong stub is reported by name instead of crashing the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "brisel46.h"
#include "fresh_library.h"
#include "recorded_call.h"

namespace {

using Names = std::vector<std::string>;

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "%#llx", static_cast<unsigned long long>(value));
    return text;
}

// What a call left wrong, for a function whose result type is Result; "" if
// nothing.
template <class Result>
std::string FaultsOf(const CallRecord& record) {
    constexpr bool on_x87 = std::is_floating_point_v<Result> && sizeof(void*) == 4;
    std::string faults;
    if (record.stack_moved != 0) {
        faults += " the stack pointer ended " + std::to_string(record.stack_moved) + " bytes off;";
    }
    const int pushed = (X87Top(record.x87_before) - X87Top(record.x87_after) + 8) % 8;
    if (pushed != (on_x87 ? 1 : 0)) {
        faults += " the x87 stack holds " + std::to_string(pushed) + " more values (expected " +
                  std::to_string(on_x87 ? 1 : 0) + ");";
    }
    if (X87StackFaults(record.x87_after) & ~X87StackFaults(record.x87_before)) faults += " an x87 stack fault;";

    if constexpr (std::is_floating_point_v<Result>) {
        if (on_x87) {
            const unsigned char* st0 = X87St0(record.x87_after);
            if (pushed == 1 && std::any_of(st0, st0 + 10, [](unsigned char byte) { return byte != 0; })) {
                faults += " st(0) is not +0.0;";
            }
        } else {
            const std::uint64_t bits = sizeof(Result) == 4 ? record.xmm0 & 0xFFFFFFFFu : record.xmm0;
            if (bits != 0) faults += " xmm0 holds " + Hex(bits) + ";";
        }
    } else if constexpr (!std::is_void_v<Result>) {
        static_assert(sizeof(Result) <= 8, "results come back in edx:eax or rax");
        const std::uint64_t bits =
            sizeof(Result) == 8 ? record.result : record.result & ((1ull << 8 * sizeof(Result)) - 1);
        if (bits != 0) faults += " returned " + Hex(bits) + ";";
    }
    return faults;
}

// What a call of a function of type F pushes, read from its prototype as the
// compiler sees it, not from the generator's table.
template <class F>
struct Prototype;

template <class Result, class... Parameters>
struct Prototype<Result(APIENTRY*)(Parameters...)> {
#if defined(__i386__)
    // stdcall: each argument takes whole 4-byte units; the callee pops them.
    static constexpr unsigned argument_bytes = (0u + ... + unsigned((sizeof(Parameters) + 3) / 4 * 4));
#else
    // The shadow space of the four register arguments, then 8 bytes for each further one.
    static constexpr unsigned argument_bytes = 8u * std::max<unsigned>(4, sizeof...(Parameters));
#endif
    static constexpr bool float_result = std::is_floating_point_v<Result>;
    static constexpr bool int64_result = [] {
        if constexpr (std::is_integral_v<Result>) return sizeof(Result) == 8;
        return false;
    }();

    // Calls `function` with every argument zero.
    static std::string Faults(FARPROC function) {
        CallRecord record{};
        CallRecorded(function, argument_bytes, &record);
        return FaultsOf<Result>(record);
    }
};

struct Forwarder {
    const char* name;
    FARPROC address;
    std::string (*faults)(FARPROC);
    bool float_result;
    bool int64_result;
};

// Every forwarder, as a program linked with the import library calls it.
const Forwarder Forwarders[] = {
#define ENTRY_POINT(result, name, ...)                                                                  \
    {#name, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&name)), &Prototype<decltype(&name)>::Faults, \
     Prototype<decltype(&name)>::float_result, Prototype<decltype(&name)>::int64_result},
#include "entry_points.inc"
#undef ENTRY_POINT
};

}  // namespace

TEST(FreshLibrary46, EveryForwarderReturnsTheZeroOfItsResultAndLeavesTheStacksBalanced) {
    ASSERT_FRESH_LIBRARY();
    Names faulty, floats, int64s;
    for (const Forwarder& forwarder : Forwarders) {
        const std::string faults = forwarder.faults(forwarder.address);
        if (!faults.empty()) faulty.push_back(forwarder.name + (":" + faults));
        if (forwarder.float_result) floats.push_back(forwarder.name);
        if (forwarder.int64_result) int64s.push_back(forwarder.name);
    }
    EXPECT_EQ(faulty, Names{});
    EXPECT_STREQ(glGetErrorX(), "") << "a forwarder wrote the error text";

    // The walk met each kind of result the table holds.
    EXPECT_EQ(sizeof Forwarders / sizeof Forwarders[0], 2755u);
    EXPECT_EQ(floats, Names{"glGetPathLengthNV"});
    // On 64-bit the pointer-sized GLintptr and GLvdpauSurfaceNV results are 8-byte integers too.
    EXPECT_EQ(int64s.size(), sizeof(void*) == 4 ? 8u : 12u);
    for (const char* name : {"glGetTextureHandleARB", "glGetImageHandleNV", "wglSwapBuffersMscOML"}) {
        EXPECT_NE(std::find(int64s.begin(), int64s.end(), name), int64s.end()) << name;
    }
}

// --- the trampoline finds what a wrong stub would do ---------------------------

namespace {

extern "C" {
// Zeroes eax and pops 4 bytes more than a (GLuint) prototype pushes (or, on
// 64-bit, any at all).
__attribute__((naked)) void StubPopsTooMuch() { asm("xorl %eax, %eax\n\tret $8\n"); }
// A word stub in place of a float one.
__attribute__((naked)) void StubLeavesTheFloatResult() {
#if defined(__i386__)
    asm("xorl %eax, %eax\n\tret $12\n");
#else
    asm("xorl %eax, %eax\n\tret\n");
#endif
}
// A float stub in place of a word one: the caller never pops st(0).
__attribute__((naked)) void StubPushesAFloat() {
#if defined(__i386__)
    asm("fldz\n\tret $4\n");
#else
    asm("fldz\n\tret\n");
#endif
}
// Zeroes the low half of a 64-bit result only: eax on 32-bit, and on 64-bit
// the lower 32 bits of rax, which the pattern filled.
__attribute__((naked)) void StubZeroesHalfAResult() {
#if defined(__i386__)
    asm("xorl %eax, %eax\n\tret $4\n");
#else
    asm("shrq $32, %rax\n\tshlq $32, %rax\n\tret\n");
#endif
}
}

FARPROC Address(void (*stub)()) { return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(stub)); }

}  // namespace

TEST(RecordedCall, FindsAStubThatDoesNotMatchItsPrototype) {
    using Void = Prototype<void(APIENTRY*)(GLuint)>;
    using Float = Prototype<GLfloat(APIENTRY*)(GLuint, GLsizei, GLsizei)>;
    using Int64 = Prototype<GLuint64(APIENTRY*)(GLuint)>;
    struct Case {
        const char* label;
        std::string (*faults)(FARPROC);
        void (*stub)();
        const char* fault;
    };
    const bool x87 = sizeof(void*) == 4;
    const Case cases[] = {
        {"pops too much", &Void::Faults, &StubPopsTooMuch,
         x87 ? "the stack pointer ended 4 bytes off" : "the stack pointer ended 8 bytes off"},
        {"a word stub for a float result", &Float::Faults, &StubLeavesTheFloatResult,
         x87 ? "the x87 stack holds 0 more values (expected 1)" : "xmm0 holds 0x5a5a5a5a"},
        {"a float stub for a word result", &Void::Faults, &StubPushesAFloat,
         "the x87 stack holds 1 more values (expected 0)"},
        {"half a 64-bit result", &Int64::Faults, &StubZeroesHalfAResult, "returned 0xa5a5a5a500000000"},
    };
    for (const Case& c : cases) {
        const std::string faults = c.faults(Address(c.stub));
        EXPECT_NE(faults.find(c.fault), std::string::npos) << c.label << ":" << faults;
    }
}
