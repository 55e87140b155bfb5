#include "entrypoints/table.h"

#include "forwarders/empty_slot_stubs.h"

static_assert(sizeof(std::atomic<DriverProc>) == sizeof(void*) &&
                  std::atomic<DriverProc>::is_always_lock_free,
              "slots must be single pointer-sized stores");

const char* const EntryPointNames[EntryPointCount] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "entry_points.inc"
#undef ENTRY_POINT
};

// Every slot starts out holding its stub. Constant-initialised: the stubs'
// addresses are in the image, and loading runs no code for the table.
std::atomic<DriverProc> EntryPointSlots[EntryPointCount] = {
#define ENTRY_POINT(result, name, params, args, slot, bytes32, zero) EMPTY_SLOT(zero, bytes32),
#include "entry_points.inc"
#undef ENTRY_POINT
};
