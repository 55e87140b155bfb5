#include "entrypoints/table.h"

#include <cstdint>

#include "forwarders/diagnostic_stubs.h"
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

namespace {

// Each entry's stub, by its place among the table's kinds of stub: a byte an
// entry rather than a pointer.
enum EmptySlotKind : std::uint8_t {
#define EMPTY_SLOT_ZERO(zero)
#define EMPTY_SLOT_STUB(zero, bytes32, entries) EmptySlotKind_##zero##_##bytes32,
#include "empty_slot_stubs.inc"
#undef EMPTY_SLOT_STUB
#undef EMPTY_SLOT_ZERO
};

const DriverProc EmptySlotStubs[] = {
#define EMPTY_SLOT_ZERO(zero)
#define EMPTY_SLOT_STUB(zero, bytes32, entries) EMPTY_SLOT(zero, bytes32),
#include "empty_slot_stubs.inc"
#undef EMPTY_SLOT_STUB
#undef EMPTY_SLOT_ZERO
};

const EmptySlotKind EmptySlotKinds[EntryPointCount] = {
#define ENTRY_POINT(result, name, params, args, slot, bytes32, zero) EmptySlotKind_##zero##_##bytes32,
#include "entry_points.inc"
#undef ENTRY_POINT
};

}  // namespace

bool IsEmptySlot(unsigned entry) {
    const DriverProc held = EntryPointSlots[entry].load(std::memory_order_relaxed);
    return held == EmptySlotStubs[EmptySlotKinds[entry]] || IsDiagnosticStub(entry, held);
}

DriverProc EmptySlotStubOf(unsigned entry) { return EmptySlotStubs[EmptySlotKinds[entry]]; }

std::atomic<DriverProc> SlotDriverAddresses[EntryPointCount];

namespace {
SlotStandIn StandIn = nullptr;
}  // namespace

void SetSlotStandIn(SlotStandIn stand_in) { StandIn = stand_in; }

void FillSlot(unsigned entry, DriverProc driver) {
    if (StandIn) {
        SlotDriverAddresses[entry].store(driver, std::memory_order_release);
        driver = StandIn(entry, driver);
    }
    EntryPointSlots[entry].store(driver, std::memory_order_release);
}
