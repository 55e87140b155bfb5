#include "forwarders/diagnostic_stubs.h"

#ifdef _WIN32

#include <cstdint>
#include <cstdio>

#include "driver/debug_variable.h"
#include "entrypoints/table.h"

#define BRISEL_DIAGNOSTICS_STRINGIFY_(x) #x
#define BRISEL_DIAGNOSTICS_STRINGIFY(x) BRISEL_DIAGNOSTICS_STRINGIFY_(x)
#define SYMBOL(name) BRISEL_DIAGNOSTICS_STRINGIFY(__USER_LABEL_PREFIX__) #name

#ifdef BRISEL_COMPLETE_TABLE
#  define LIBRARY_NAME "Brisel46"
#else
#  define LIBRARY_NAME "Brisel"
#endif

// Writes the line for `entry`, once: the stub that calls it is replaced
// first, and only the call that replaces it writes. Any thread, any time.
extern "C" void ReportEmptySlot(unsigned entry) {
    const DriverProc diagnostic = EntryPointSlots[entry].load(std::memory_order_relaxed);
    DriverProc expected = diagnostic;
    if (!IsDiagnosticStub(entry, diagnostic) ||
        !EntryPointSlots[entry].compare_exchange_strong(expected, EmptySlotStubOf(entry))) {
        return;
    }
    const char* why;
    if (!AnySlotFilled()) {
        why = "no query has run under a current context yet: make a context current, then call "
              "glExtensionSupported (any name) or a presence flag once";
    } else if (!WasAskedFor(entry)) {
        why = "no context queried so far offers it (neither its OpenGL version nor the extensions it lists "
              "include it); glLookUpEveryFunction looks it up all the same";
    } else {
        why = "the driver did not give it under the contexts queried so far";
    }
    char line[512];
    const int length = std::snprintf(line, sizeof line, LIBRARY_NAME ": %s called while its slot is empty: %s\n",
                                     EntryPointNames[entry], why);
    if (length <= 0) return;
    OutputDebugStringA(line);
    const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    if (error && error != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(error, line, static_cast<DWORD>(length < static_cast<int>(sizeof line) ? length : sizeof line - 1),
                  &written, nullptr);
    }
}

// The diagnostic stubs, one an entry, 8 bytes apart from DiagnosticStubs in
// table order. Each is a call of the routine of its entry's kind of result
// (and, on 32-bit, of argument size); the routine takes the return address
// the call pushed off the stack, which tells it the entry, reports it, and
// returns the zero as the ordinary stub does, popping the same bytes.
#define STUBS_BASE SYMBOL(DiagnosticStubs)
#if defined(__i386__)
#  define DIAGNOSE(zero, bytes32) SYMBOL(DiagnoseEmptySlot##zero##_##bytes32)
#  define RETURN_ZERO_Word(bytes32) "xorl %eax, %eax\n\tret $" #bytes32 "\n"
#  define RETURN_ZERO_Int64(bytes32) "xorl %eax, %eax\n\txorl %edx, %edx\n\tret $" #bytes32 "\n"
#  define RETURN_ZERO_Float(bytes32) "fldz\n\tret $" #bytes32 "\n"
#  define EMPTY_SLOT_ZERO(zero)
#  define EMPTY_SLOT_STUB(zero, bytes32, entries)                                       \
    ".p2align 4\n" DIAGNOSE(zero, bytes32) ":\n\t"                                      \
    "popl %eax\n\t"                                                                     \
    "subl $" STUBS_BASE "+5, %eax\n\t"                                                  \
    "shrl $3, %eax\n\t"                                                                 \
    "pushl %eax\n\t"                                                                    \
    "call " SYMBOL(ReportEmptySlot) "\n\t"                                              \
    "addl $4, %esp\n\t" RETURN_ZERO_##zero(bytes32)
#else
// rax holds a 64-bit integer whole: the word routine serves it. The routine
// calls out, so it has unwind information, and it keeps the stack aligned.
#  define DIAGNOSE(zero, bytes32) DIAGNOSE_##zero
#  define DIAGNOSE_Word SYMBOL(DiagnoseEmptySlotWord)
#  define DIAGNOSE_Int64 DIAGNOSE_Word
#  define DIAGNOSE_Float SYMBOL(DiagnoseEmptySlotFloat)
#  define RETURN_ZERO_Word "xorl %eax, %eax\n\tret\n"
#  define RETURN_ZERO_Float "xorps %xmm0, %xmm0\n\tret\n"
#  define DIAGNOSE_ROUTINE(zero)                                  \
    ".p2align 4\n" DIAGNOSE_##zero ":\n"                          \
    ".seh_proc " DIAGNOSE_##zero "\n\t"                           \
    "popq %rcx\n\t"                                               \
    "subq $40, %rsp\n"                                            \
    ".seh_stackalloc 40\n"                                        \
    ".seh_endprologue\n\t"                                        \
    "leaq " STUBS_BASE "+5(%rip), %rax\n\t"                       \
    "subq %rax, %rcx\n\t"                                         \
    "shrl $3, %ecx\n\t"                                           \
    "call " SYMBOL(ReportEmptySlot) "\n\t"                        \
    "addq $40, %rsp\n\t" RETURN_ZERO_##zero ".seh_endproc\n"
#  define EMPTY_SLOT_ZERO(zero) EMPTY_SLOT_ZERO_##zero
#  define EMPTY_SLOT_ZERO_Word DIAGNOSE_ROUTINE(Word)
#  define EMPTY_SLOT_ZERO_Int64
#  define EMPTY_SLOT_ZERO_Float DIAGNOSE_ROUTINE(Float)
#  define EMPTY_SLOT_STUB(zero, bytes32, entries)
#endif

// A call of a routine in the same section: five bytes, padded to eight.
#define ENTRY_POINT(result, name, params, args, slot, bytes32, zero) \
    "call " DIAGNOSE(zero, bytes32) "\n\t.p2align 3\n"

asm(".section .text$brisel_diagnostics,\"xr\"\n"
#include "empty_slot_stubs.inc"
    ".p2align 4\n" STUBS_BASE ":\n"
#include "entry_points.inc"
    ".text\n");

#undef ENTRY_POINT
#undef EMPTY_SLOT_STUB
#undef EMPTY_SLOT_ZERO

// The first stub; the others follow it.
extern "C" void DiagnosticStubs();

namespace {
constexpr unsigned DiagnosticStubSize = 8;

DriverProc DiagnosticStubOf(unsigned entry) {
    return reinterpret_cast<DriverProc>(reinterpret_cast<std::uintptr_t>(&DiagnosticStubs) +
                                        std::uintptr_t{DiagnosticStubSize} * entry);
}
}  // namespace

bool IsDiagnosticStub(unsigned entry, DriverProc held) { return held == DiagnosticStubOf(entry); }

void EnableEmptySlotDiagnosticsIfAsked() {
    if (!ReadDebugSwitches().empty_slots) return;
    for (unsigned entry = 0; entry < EntryPointCount; ++entry) {
        EntryPointSlots[entry].store(DiagnosticStubOf(entry), std::memory_order_relaxed);
    }
}

#endif
