#pragma once
// The entry-point table: the driver functions of the library's table in a
// fixed order, each a name and a slot. The list itself is the generated
// entry_points.inc of the table the library is built with.

#include <atomic>

#include "driver/driver.h"

enum EntryPointIndex : unsigned {
#define ENTRY_POINT(result, name, ...) EntryIndex_##name,
#include "entry_points.inc"
#undef ENTRY_POINT
    EntryPointCount
};

extern const char* const EntryPointNames[EntryPointCount];

// Each slot holds the driver's address once the pass has stored it, and
// until then the address of a stub in this library that returns zero: that
// is what "empty" means. Stored and loaded whole, so forwarders on other
// threads never see half an address. C linkage: the forwarders' assembly
// names the array.
extern "C" std::atomic<DriverProc> EntryPointSlots[EntryPointCount];

// Fills every empty slot the driver can answer for the current context and
// leaves the last failure in ErrorText. Allocates nothing. Called with the
// query lock held: the list of entries still empty is the pass's own.
// The complete library (BRISEL_COMPLETE_TABLE) asks the driver only when a
// context is current and it is not the one the last pass ran under
// (context_fingerprint.h); otherwise nothing changes, the text included.
void ResolveEntryPoints();
