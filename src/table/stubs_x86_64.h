#pragma once
// The x86-64 assembly of the table's code: the forwarders' jump, the stubs'
// return of a zero, and the diagnostic routines. The caller pops its own
// arguments, so one stub of each kind of result serves every entry; rax
// holds a 64-bit integer whole, so the word stub returns its zero too.

#define ARCH_STRINGIFY_(x) #x
#define ARCH_STRINGIFY(x) ARCH_STRINGIFY_(x)
#define ARCH_SYMBOL(name) ARCH_STRINGIFY(__USER_LABEL_PREFIX__) #name

// The jump through entry `slot` of the array of slots.
#define ARCH_FORWARD(slot) "jmp *" ARCH_SYMBOL(EntryPointSlots) "+8*" #slot "(%rip)\n"

#define ARCH_RETURN_ZERO_Word(bytes32) "xorl %eax, %eax\n\tret\n"
#define ARCH_RETURN_ZERO_Float(bytes32) "xorps %xmm0, %xmm0\n\tret\n"
#define ARCH_RETURN_ZERO(zero, bytes32) ARCH_RETURN_ZERO_##zero(bytes32)

// Applies `what(zero, bytes32)` to each stub the architecture needs, from
// the lines of empty_slot_stubs.inc: one for each kind but Int64.
#define ARCH_STUBS_OF_KIND(zero, what) ARCH_STUBS_OF_KIND_##zero(what)
#define ARCH_STUBS_OF_KIND_Word(what) what(Word, 0)
#define ARCH_STUBS_OF_KIND_Int64(what)
#define ARCH_STUBS_OF_KIND_Float(what) what(Float, 0)
#define ARCH_STUBS_OF_SIZE(zero, bytes32, what)

// The stub of an entry whose result's zero goes to `zero`.
#define ARCH_EMPTY_SLOT_STUB(zero, bytes32) ARCH_EMPTY_SLOT_STUB_##zero
#define ARCH_EMPTY_SLOT_STUB_Word EmptySlotStubWord
#define ARCH_EMPTY_SLOT_STUB_Int64 EmptySlotStubWord
#define ARCH_EMPTY_SLOT_STUB_Float EmptySlotStubFloat

// The diagnostic routine of the stubs of that kind: the call of a diagnostic
// stub pushed its return address, which tells the entry; the routine pops
// it, reports the entry and returns the zero for the caller. It calls out,
// so it has unwind information, and it keeps the stack aligned.
#define ARCH_DIAGNOSE(zero, bytes32) ARCH_DIAGNOSE_##zero
#define ARCH_DIAGNOSE_Word ARCH_SYMBOL(DiagnoseEmptySlotWord)
#define ARCH_DIAGNOSE_Int64 ARCH_DIAGNOSE_Word
#define ARCH_DIAGNOSE_Float ARCH_SYMBOL(DiagnoseEmptySlotFloat)
#define ARCH_DIAGNOSE_ROUTINE(zero, bytes32)                   \
    ".p2align 4\n" ARCH_DIAGNOSE(zero, 0) ":\n"                \
    ".seh_proc " ARCH_DIAGNOSE(zero, 0) "\n\t"                 \
    "popq %rcx\n\t"                                            \
    "subq $40, %rsp\n"                                         \
    ".seh_stackalloc 40\n"                                     \
    ".seh_endprologue\n\t"                                     \
    "leaq " ARCH_SYMBOL(DiagnosticStubs) "+5(%rip), %rax\n\t"  \
    "subq %rax, %rcx\n\t"                                      \
    "shrl $3, %ecx\n\t"                                        \
    "call " ARCH_SYMBOL(ReportEmptySlot) "\n\t"                \
    "addq $40, %rsp\n\t" ARCH_RETURN_ZERO(zero, 0) ".seh_endproc\n"
