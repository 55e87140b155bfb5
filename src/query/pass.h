#pragma once
// The resolution pass: asks the driver for empty entries, fills the slots it
// answers for and leaves the last failure in the error text. Allocates
// nothing but a new error text. Called with the query lock held: the set of
// entries still empty is the passes' own.

#include "table/table.h"

// Every empty entry, the last failure in table order reported.
void ResolveEntryPoints();
// Whether every slot is filled, so that a pass has nothing to look up. Any
// thread, no lock: once true it stays so, since a slot filled stays filled.
bool EveryEntryFilled() noexcept;
// Every empty entry, nothing reported: the driver may give what the context
// does not offer. Returns how many slots it filled.
unsigned ResolveRemainingEntryPoints();

// The table and the passes' record back as at load (EmptySlotsAsAtLoad): for
// a host program that runs many drivers through one copy of the library.
void EmptyTableAsAtLoad();

// The pieces a pass of the complete library's own is made of.
namespace pass {

constexpr unsigned NoEntry = EntryPointCount;

struct Lookups {
    unsigned filled = 0;
    unsigned last_failure = NoEntry;  // in table order
};

// Marks a pass begun. After one cut short, drops the entries whose slots it
// filled but which it had no time to take out of the set.
void Begin();
void End();
// Asks the driver for each empty entry of `wanted`, in table order, and
// fills the slots it answers for.
Lookups LookUpEmptyEntries(const EntrySet& wanted);
bool IsEmpty(unsigned entry);
// Asks the driver for one empty entry and fills its slot if it answers.
DriverProc LookUpEntry(unsigned entry);
// Reports follow all lookups, and only the last failure in table order is
// reported.
void Report(unsigned last_failure);

}  // namespace pass
