#include "table/table.h"

#include <cstdint>

#include "table/diagnostic_stubs.h"
#include "table/empty_slot_stubs.h"

// The forwarders' assembly jumps through the array at a fixed stride of 4 or 8 bytes, so a slot
// can hold nothing besides the pointer.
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

// Expanded from the same lines as EmptySlotKind, so an enumerator is its stub's index here. On
// x86-64 several elements are the same address, as argument size picks no stub there.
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

// Written as the passes go, read by the diagnostics on any thread.
std::atomic<bool> SlotFilled{false};
std::atomic<std::uint32_t> AskedFor[EntrySet::Words];

}  // namespace

bool IsEmptySlot(unsigned entry) {
    // Loaded once for both comparisons: ReportEmptySlot may swap the diagnostic stub for the
    // ordinary one meanwhile, and a second load could then match neither.
    const DriverProc held = EntryPointSlots[entry].load(std::memory_order_relaxed);
    return held == EmptySlotStubs[EmptySlotKinds[entry]] || IsDiagnosticStub(entry, held);
}

DriverProc EmptySlotStubOf(unsigned entry) { return EmptySlotStubs[EmptySlotKinds[entry]]; }

void NoteSlotFilled() { SlotFilled.store(true, std::memory_order_relaxed); }

bool AnySlotFilled() { return SlotFilled.load(std::memory_order_relaxed); }

void NoteAskedFor(unsigned word, std::uint32_t entries) {
    // A separate load and store, not one atomic step: two writers at once could lose bits, hence
    // the query lock.
    AskedFor[word].store(AskedFor[word].load(std::memory_order_relaxed) | entries, std::memory_order_relaxed);
}

bool WasAskedFor(unsigned entry) {
    // Entry 37, for example, is bit 5 of word 1.
    return AskedFor[entry / 32].load(std::memory_order_relaxed) >> (entry % 32) & 1;
}

void EmptySlotsAsAtLoad() {
    for (unsigned entry = 0; entry < EntryPointCount; ++entry) {
        EntryPointSlots[entry].store(EmptySlotStubOf(entry), std::memory_order_relaxed);
    }
    SlotFilled.store(false, std::memory_order_relaxed);
    for (std::atomic<std::uint32_t>& word : AskedFor) word.store(0, std::memory_order_relaxed);
}

std::atomic<DriverProc> SlotDriverAddresses[EntryPointCount];

namespace {
// A plain pointer, read by FillSlot without synchronisation, so it has to be set before another
// thread can fill a slot.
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
