// The 1086 exported forwarders, one per entry of the table, each with the
// published prototype. brisel.h pulls in glext.h's declarations, so the
// compiler checks every definition it can see a prototype for.
//
// A forwarder is one jump through its slot, with the caller's stack and
// registers untouched: no test, no branch. Written in C, GCC copies every
// stack argument out and back before a sibling call (and through x87 on
// 32-bit, which would quieten signalling NaNs), so the body is assembly.
//
// A slot the pass has not filled holds a stub that returns 0 in eax/rax, the
// zero of every result type the table has (empty_slot_stubs.h).
#include "brisel.h"
#include "entrypoints/table.h"
#include "forwarders/empty_slot_stubs.h"

#define BRISEL_STRINGIFY_(x) #x
#define BRISEL_STRINGIFY(x) BRISEL_STRINGIFY_(x)
#define SLOTS_SYMBOL BRISEL_STRINGIFY(__USER_LABEL_PREFIX__) "EntryPointSlots"

#if defined(__i386__)
#  define FORWARD(slot) "jmp *" SLOTS_SYMBOL "+4*" #slot "\n"
#  define EMPTY_SLOT_STUB(bytes32, entries) \
    __attribute__((naked)) void EmptySlotStub##bytes32() { asm("xorl %eax, %eax\n\tret $" #bytes32 "\n"); }
#  include "generated/empty_slot_stubs.inc"
#  undef EMPTY_SLOT_STUB
#elif defined(__x86_64__)
#  define FORWARD(slot) "jmp *" SLOTS_SYMBOL "+8*" #slot "(%rip)\n"
__attribute__((naked)) void EmptySlotStub() { asm("xorl %eax, %eax\n\tret\n"); }
#else
#  error "forwarders are written for x86 and x86-64"
#endif

// The parameters are named only so that the compiler checks the prototype.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define ENTRY_POINT(result, name, params, args, slot, bytes32) \
    extern "C" BRISEL_API __attribute__((naked)) result APIENTRY name params { asm(FORWARD(slot)); }
#include "generated/entry_points.inc"
#undef ENTRY_POINT
