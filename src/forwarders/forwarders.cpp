// The 1086 exported forwarders, one per entry of the table, each with the
// published prototype. With GL_GLEXT_PROTOTYPES glext.h declares them too, so
// the compiler holds every definition it can see a prototype for against the
// Khronos header, not only against the generated declarations.
//
// A forwarder is one load of its slot, a test and a jump to the driver with
// the caller's stack and registers untouched. Written in C, GCC copies every
// stack argument out and back before a sibling call (and through x87 on
// 32-bit, which would quieten signalling NaNs), so the body is assembly: the
// arguments are never touched at all. An empty slot returns 0 in eax/rax,
// the zero of every result type the table has, popping the arguments on
// 32-bit Windows where the callee owns that (stdcall).
#define GL_GLEXT_PROTOTYPES 1
#include "brisel.h"
#include "entrypoints/table.h"

#define BRISEL_STRINGIFY_(x) #x
#define BRISEL_STRINGIFY(x) BRISEL_STRINGIFY_(x)
#define SLOTS_SYMBOL BRISEL_STRINGIFY(__USER_LABEL_PREFIX__) "EntryPointSlots"

#if defined(__i386__)
#  define FORWARD(slot, bytes32)                             \
    "movl " SLOTS_SYMBOL "+4*" #slot ", %eax\n\t"            \
    "testl %eax, %eax\n\t"                                   \
    "jz 1f\n\t"                                              \
    "jmp *%eax\n"                                            \
    "1:\n\t"                                                 \
    "ret $" #bytes32 "\n"
#elif defined(__x86_64__)
#  define FORWARD(slot, bytes32)                             \
    "movq " SLOTS_SYMBOL "+8*" #slot "(%rip), %rax\n\t"      \
    "testq %rax, %rax\n\t"                                   \
    "jz 1f\n\t"                                              \
    "jmp *%rax\n"                                            \
    "1:\n\t"                                                 \
    "ret\n"
#else
#  error "forwarders are written for x86 and x86-64"
#endif

// An empty slot leaves eax/rax as the load left it: zero. The parameters are
// named only so that the compiler checks the prototype.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define ENTRY_POINT(result, name, params, args, slot, bytes32) \
    extern "C" BRISEL_API __attribute__((naked)) result APIENTRY name params { asm(FORWARD(slot, bytes32)); }
#include "generated/entry_points.inc"
#undef ENTRY_POINT
