// The trampoline of recorded_call.h. It keeps what it needs after the call in
// static storage, not in registers or on the stack the callee might have
// moved, and puts the stack pointer back itself.

#include "recorded_call.h"

#define STRINGIFY_(x) #x
#define STRINGIFY(x) STRINGIFY_(x)
#define SYMBOL(name) STRINGIFY(__USER_LABEL_PREFIX__) #name
#define AT(offset, base) STRINGIFY(offset) "(" base ")"
// edx, the high half of a 64-bit result on 32-bit: little-endian.
#define RECORD_RESULT_HIGH 4
static_assert(RECORD_RESULT + 4 == RECORD_RESULT_HIGH);

extern "C" {
// The record being filled, the stack pointer on entry (after the saved
// registers) and the one the callee must return with.
CallRecord* RecordedCallRecord;
void* RecordedCallSaved;
void* RecordedCallExpected;
}

#if defined(__i386__)
// cdecl: function at 8(%ebp), argument bytes at 12, the record at 16.
extern "C" __attribute__((naked)) void CallRecorded(FARPROC, unsigned, CallRecord*) {
    asm("pushl %ebp\n\t"
        "movl %esp, %ebp\n\t"
        "pushl %ebx\n\t"
        "pushl %esi\n\t"
        "pushl %edi\n\t"
        "movl 16(%ebp), %eax\n\t"
        "movl %eax, " SYMBOL(RecordedCallRecord) "\n\t"
        "fnsave " AT(RECORD_X87_BEFORE, "%eax") "\n\t"
        "frstor " AT(RECORD_X87_BEFORE, "%eax") "\n\t"
        // stdcall: the callee pops what is pushed here.
        "movl %esp, " SYMBOL(RecordedCallSaved) "\n\t"
        "movl %esp, " SYMBOL(RecordedCallExpected) "\n\t"
        "movl 12(%ebp), %ecx\n\t"
        "subl %ecx, %esp\n\t"
        "movl %esp, %edi\n\t"
        "shrl $2, %ecx\n\t"
        "xorl %eax, %eax\n\t"
        "cld\n\t"
        "rep stosl\n\t"
        "movl 8(%ebp), %ecx\n\t"
        "movl $" RESULT_PATTERN_LOW ", %eax\n\t"
        "movl $" RESULT_PATTERN_HIGH ", %edx\n\t"
        "call *%ecx\n\t"
        "movl " SYMBOL(RecordedCallRecord) ", %ecx\n\t"
        "movl %eax, " AT(RECORD_RESULT, "%ecx") "\n\t"
        "movl %edx, " AT(RECORD_RESULT_HIGH, "%ecx") "\n\t"
        "movl %esp, %eax\n\t"
        "subl " SYMBOL(RecordedCallExpected) ", %eax\n\t"
        "movl %eax, " AT(RECORD_STACK_MOVED, "%ecx") "\n\t"
        "movl " SYMBOL(RecordedCallSaved) ", %esp\n\t"
        "fnsave " AT(RECORD_X87_AFTER, "%ecx") "\n\t"
        "frstor " AT(RECORD_X87_BEFORE, "%ecx") "\n\t"
        "popl %edi\n\t"
        "popl %esi\n\t"
        "popl %ebx\n\t"
        "popl %ebp\n\t"
        "ret\n");
}
#elif defined(__x86_64__)
// Microsoft x64: function in rcx, argument bytes in edx, the record in r8.
extern "C" __attribute__((naked)) void CallRecorded(FARPROC, unsigned, CallRecord*) {
    asm("pushq %rbp\n\t"
        "movq %rsp, %rbp\n\t"
        "pushq %rbx\n\t"
        "pushq %rsi\n\t"
        "pushq %rdi\n\t"
        "pushq %r12\n\t"
        "movq %r8, " SYMBOL(RecordedCallRecord) "(%rip)\n\t"
        "fnsave " AT(RECORD_X87_BEFORE, "%r8") "\n\t"
        "frstor " AT(RECORD_X87_BEFORE, "%r8") "\n\t"
        "movq %rsp, " SYMBOL(RecordedCallSaved) "(%rip)\n\t"
        "movq %rcx, %r12\n\t"
        "movl %edx, %ecx\n\t"
        "subq %rcx, %rsp\n\t"
        "andq $-16, %rsp\n\t"
        // The caller owns the argument area: the callee returns with it in place.
        "movq %rsp, " SYMBOL(RecordedCallExpected) "(%rip)\n\t"
        "movq %rsp, %rdi\n\t"
        "shrq $3, %rcx\n\t"
        "xorl %eax, %eax\n\t"
        "cld\n\t"
        "rep stosq\n\t"
        "xorl %ecx, %ecx\n\t"
        "xorl %edx, %edx\n\t"
        "xorl %r8d, %r8d\n\t"
        "xorl %r9d, %r9d\n\t"
        "movabsq $" RESULT_PATTERN ", %rax\n\t"
        "movq %rax, %xmm0\n\t"
        "callq *%r12\n\t"
        "movq " SYMBOL(RecordedCallRecord) "(%rip), %rcx\n\t"
        "movq %rax, " AT(RECORD_RESULT, "%rcx") "\n\t"
        "movq %xmm0, " AT(RECORD_XMM0, "%rcx") "\n\t"
        "movq %rsp, %rax\n\t"
        "subq " SYMBOL(RecordedCallExpected) "(%rip), %rax\n\t"
        "movl %eax, " AT(RECORD_STACK_MOVED, "%rcx") "\n\t"
        "movq " SYMBOL(RecordedCallSaved) "(%rip), %rsp\n\t"
        "fnsave " AT(RECORD_X87_AFTER, "%rcx") "\n\t"
        "frstor " AT(RECORD_X87_BEFORE, "%rcx") "\n\t"
        "popq %r12\n\t"
        "popq %rdi\n\t"
        "popq %rsi\n\t"
        "popq %rbx\n\t"
        "popq %rbp\n\t"
        "ret\n");
}
#else
#  error "the trampoline is written for x86 and x86-64"
#endif
