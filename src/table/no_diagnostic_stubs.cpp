// A build without diagnostic stubs: every slot holds its ordinary stub.
#include "table/diagnostic_stubs.h"

bool IsDiagnosticStub(unsigned, DriverProc) { return false; }

void EnableEmptySlotDiagnosticsIfAsked() {}
