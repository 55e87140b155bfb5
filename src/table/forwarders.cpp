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

#define BRISEL_STRINGIFY_(x) #x
#define BRISEL_STRINGIFY(x) BRISEL_STRINGIFY_(x)
#define SLOTS_SYMBOL BRISEL_STRINGIFY(__USER_LABEL_PREFIX__) "EntryPointSlots"

#if defined(__i386__)
#  define FORWARD(slot) "jmp *" SLOTS_SYMBOL "+4*" #slot "\n"
#  define EMPTY_SLOT_ZERO(zero)
// stdcall: the stub pops the caller's arguments. A float result is pushed on
// the x87 stack, which the caller pops; a 64-bit one is edx:eax.
#  define EMPTY_SLOT_RETURN_Word(bytes32) "xorl %eax, %eax\n\tret $" #bytes32 "\n"
#  define EMPTY_SLOT_RETURN_Int64(bytes32) "xorl %eax, %eax\n\txorl %edx, %edx\n\tret $" #bytes32 "\n"
#  define EMPTY_SLOT_RETURN_Float(bytes32) "fldz\n\tret $" #bytes32 "\n"
#  define EMPTY_SLOT_STUB(zero, bytes32, entries)                                                      \
    __attribute__((naked)) void EmptySlotStub##zero##_##bytes32() { asm(EMPTY_SLOT_RETURN_##zero(bytes32)); }
#  include "empty_slot_stubs.inc"
#  undef EMPTY_SLOT_STUB
#  undef EMPTY_SLOT_ZERO
#elif defined(__x86_64__)
#  define FORWARD(slot) "jmp *" SLOTS_SYMBOL "+8*" #slot "(%rip)\n"
#  define EMPTY_SLOT_STUB(zero, bytes32, entries)
#  define EMPTY_SLOT_ZERO(zero) EMPTY_SLOT_STUB_##zero
#  define EMPTY_SLOT_STUB_Word __attribute__((naked)) void EmptySlotStubWord() { asm("xorl %eax, %eax\n\tret\n"); }
#  define EMPTY_SLOT_STUB_Int64
#  define EMPTY_SLOT_STUB_Float __attribute__((naked)) void EmptySlotStubFloat() { asm("xorps %xmm0, %xmm0\n\tret\n"); }
#  include "empty_slot_stubs.inc"
#  undef EMPTY_SLOT_STUB
#  undef EMPTY_SLOT_ZERO
#else
#  error "forwarders are written for x86 and x86-64"
#endif

// The parameters are named only so that the compiler checks the prototype.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define ENTRY_POINT(result, name, params, args, slot, bytes32, zero) \
    extern "C" BRISEL_API __attribute__((naked)) result APIENTRY name params { asm(FORWARD(slot)); }
#include "entry_points.inc"
#undef ENTRY_POINT
