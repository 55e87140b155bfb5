// The exported forwarders, one per entry of the table, each with the
// published prototype. With GL_GLEXT_PROTOTYPES (and WGL_WGLEXT_PROTOTYPES)
// the Khronos headers declare them too, so the compiler holds every
// definition it can see a prototype for against those headers, not only
// against the generated declarations.
//
// A forwarder is one jump through its slot, with the caller's stack and
// registers untouched: no test, no branch. Written in C, GCC copies every
// stack argument out and back before a sibling call (and through x87 on
// 32-bit, which would quieten signalling NaNs), so the body is assembly.
//
// A slot the pass has not filled holds a stub that returns the zero of the
// entry's result type (empty_slot_stubs.h).
#define GL_GLEXT_PROTOTYPES 1
#define WGL_WGLEXT_PROTOTYPES 1
#include "table/table.h"
#include "table/empty_slot_stubs.h"
// The complete library's header declares every function either table holds.
#include "brisel46.h"

#define EMPTY_SLOT_STUB_DEFINITION(zero, bytes32) \
    extern "C" __attribute__((naked)) void ARCH_EMPTY_SLOT_STUB(zero, bytes32)() { asm(ARCH_RETURN_ZERO(zero, bytes32)); }
#define EMPTY_SLOT_ZERO(zero) ARCH_STUBS_OF_KIND(zero, EMPTY_SLOT_STUB_DEFINITION)
#define EMPTY_SLOT_STUB(zero, bytes32, entries) ARCH_STUBS_OF_SIZE(zero, bytes32, EMPTY_SLOT_STUB_DEFINITION)
#include "empty_slot_stubs.inc"
#undef EMPTY_SLOT_STUB
#undef EMPTY_SLOT_ZERO

// The parameters are named only so that the compiler checks the prototype.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define ENTRY_POINT(result, name, params, args, slot, bytes32, zero) \
    extern "C" BRISEL_API __attribute__((naked)) result APIENTRY name params { asm(ARCH_FORWARD(slot)); }
#include "entry_points.inc"
#undef ENTRY_POINT
