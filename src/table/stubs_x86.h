#pragma once
// The 32-bit x86 assembly of the table's code: the forwarders' jump, the
// stubs' return of a zero, and the diagnostic routines. stdcall: the callee
// pops the caller's arguments, so each argument size the table holds has
// stubs of its own. A float result is pushed on the x87 stack, which the
// caller pops; a 64-bit one is edx:eax.

#define ARCH_STRINGIFY_(x) #x
#define ARCH_STRINGIFY(x) ARCH_STRINGIFY_(x)
#define ARCH_SYMBOL(name) ARCH_STRINGIFY(__USER_LABEL_PREFIX__) #name

// The jump through entry `slot` of the array of slots.
#define ARCH_FORWARD(slot) "jmp *" ARCH_SYMBOL(EntryPointSlots) "+4*" #slot "\n"

#define ARCH_RETURN_ZERO_Word(bytes32) "xorl %eax, %eax\n\tret $" #bytes32 "\n"
#define ARCH_RETURN_ZERO_Int64(bytes32) "xorl %eax, %eax\n\txorl %edx, %edx\n\tret $" #bytes32 "\n"
#define ARCH_RETURN_ZERO_Float(bytes32) "fldz\n\tret $" #bytes32 "\n"
#define ARCH_RETURN_ZERO(zero, bytes32) ARCH_RETURN_ZERO_##zero(bytes32)

// Applies `what(zero, bytes32)` to each stub the architecture needs, from
// the lines of empty_slot_stubs.inc: one for each kind and size.
#define ARCH_STUBS_OF_KIND(zero, what)
#define ARCH_STUBS_OF_SIZE(zero, bytes32, what) what(zero, bytes32)

// The stub of an entry whose result's zero goes to `zero` and whose
// arguments take `bytes32` bytes.
#define ARCH_EMPTY_SLOT_STUB(zero, bytes32) EmptySlotStub##zero##_##bytes32

// The diagnostic routine of the stubs of that kind and size: the call of a
// diagnostic stub pushed its return address, which tells the entry; the
// routine pops it, reports the entry and returns the zero for the caller.
#define ARCH_DIAGNOSE(zero, bytes32) ARCH_SYMBOL(DiagnoseEmptySlot##zero##_##bytes32)
#define ARCH_DIAGNOSE_ROUTINE(zero, bytes32)                     \
    ".p2align 4\n" ARCH_DIAGNOSE(zero, bytes32) ":\n\t"          \
    "popl %eax\n\t"                                              \
    "subl $" ARCH_SYMBOL(DiagnosticStubs) "+5, %eax\n\t"         \
    "shrl $3, %eax\n\t"                                          \
    "pushl %eax\n\t"                                             \
    "call " ARCH_SYMBOL(ReportEmptySlot) "\n\t"                  \
    "addl $4, %esp\n\t" ARCH_RETURN_ZERO(zero, bytes32)
