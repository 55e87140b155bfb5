#pragma once
// Diagnostics of calls to empty slots, for a developer who sets BRISEL_DEBUG
// in the environment before the library loads: each slot then starts out
// holding a diagnostic stub of its entry's own, which writes one line
// naming the function and why its slot may be empty (to the debugger and to
// standard error), puts the entry's ordinary stub in its place, and returns
// the same zero. Without the variable nothing of this runs: the slots hold
// the ordinary stubs and the forwarders are what they always are.

#include "platform/driver.h"

// The stubs are PE assembly (diagnostic_stubs.cpp); builds without them
// (the host's) have none (no_diagnostic_stubs.cpp).

// Whether `held` is the entry's diagnostic stub.
bool IsDiagnosticStub(unsigned entry, DriverProc held);
// Called at load: when BRISEL_DEBUG asks for the empty-slot lines
// (driver/debug_variable.h), every slot gets its diagnostic stub. Reads the environment, nothing else.
void EnableEmptySlotDiagnosticsIfAsked();
