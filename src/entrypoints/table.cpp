#include "entrypoints/table.h"

static_assert(EntryPointCount == 1086, "the table holds 1086 entries");
static_assert(sizeof(std::atomic<DriverProc>) == sizeof(void*) &&
                  std::atomic<DriverProc>::is_always_lock_free,
              "slots must be single pointer-sized stores");

const char* const EntryPointNames[EntryPointCount] = {
#define ENTRY_POINT(result, name, ...) #name,
#include "generated/entry_points.inc"
#undef ENTRY_POINT
};
