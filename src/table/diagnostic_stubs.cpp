#include "table/diagnostic_stubs.h"

#include <cstdint>

#include "platform/debug_output.h"
#include "platform/debug_variable.h"
#include "platform/text.h"
#include "table/stubs.h"
#include "table/table.h"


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
        why = "no query has run under a current context yet: after wglMakeCurrent or glfwMakeContextCurrent, "
              "call the load call once, briselLoadGL() (gladLoadGL with the glad headers)";
    } else if (!WasAskedFor(entry)) {
        why = "no context queried so far offers it (neither its OpenGL version nor the extensions it lists "
              "include it); glLookUpEveryFunction looks it up all the same";
    } else {
        why = "the driver did not give it under the contexts queried so far";
    }
    TextBuilder<512> line;
    line.Append(BRISEL_LIBRARY_NAME ": ")
        .Append(EntryPointNames[entry])
        .Append(" called while its slot is empty: ")
        .Append(why)
        .Append("\n");
    WriteDiagnosticLine(line.Text(), line.Length());
}

// The diagnostic stubs, one an entry, 8 bytes apart from DiagnosticStubs in
// table order. Each is a call of the routine of its entry's kind of result
// (and, on 32-bit, of argument size), which reports the entry and returns the
// zero as the ordinary stub does, popping the same bytes (stubs.h).
#define EMPTY_SLOT_ZERO(zero) ARCH_STUBS_OF_KIND(zero, ARCH_DIAGNOSE_ROUTINE)
#define EMPTY_SLOT_STUB(zero, bytes32, entries) ARCH_STUBS_OF_SIZE(zero, bytes32, ARCH_DIAGNOSE_ROUTINE)
// A call of a routine in the same section: five bytes, padded to eight.
#define ENTRY_POINT(result, name, params, args, slot, bytes32, zero) \
    "call " ARCH_DIAGNOSE(zero, bytes32) "\n\t.p2align 3\n"

asm(".section .text$brisel_diagnostics,\"xr\"\n"
#include "empty_slot_stubs.inc"
    ".p2align 4\n" ARCH_SYMBOL(DiagnosticStubs) ":\n"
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
