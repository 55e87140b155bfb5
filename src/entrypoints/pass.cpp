#include <array>
#include <atomic>
#include <cstdint>

#include "entrypoints/table.h"
#include "frame/state.h"
#ifdef BRISEL_COMPLETE_TABLE
#  include "entrypoints/context_offers.h"
#  include "extensions/context_lists.h"
#endif

namespace {

using EntryIndex = std::uint16_t;
static_assert(EntryPointCount <= UINT16_MAX, "entry indices fit 16 bits");

constexpr std::array<EntryIndex, EntryPointCount> WholeTable() {
    std::array<EntryIndex, EntryPointCount> entries{};
    for (unsigned i = 0; i < EntryPointCount; ++i) entries[i] = static_cast<EntryIndex>(i);
    return entries;
}

// The entries whose slot is still empty, in table order: only a pass looks
// them up, so a table the driver has filled costs a pass nothing. A pass
// reads the current list and writes the other, then makes that one current
// in a single store: a pass cut short (its thread killed) leaves the current
// list whole, and the slots it filled meanwhile are told by their value.
// Constant-initialised to the whole table (no code at load); the query lock
// guards them.
struct EmptyList {
    unsigned count;
    std::array<EntryIndex, EntryPointCount> entries;
};
EmptyList EmptyLists[2] = {{EntryPointCount, WholeTable()}, {0, {}}};
unsigned CurrentEmptyList = 0;

// Written as the passes go, read by the diagnostics on any thread.
std::atomic<bool> SlotFilled{false};
std::atomic<std::uint32_t> AskedFor[(EntryPointCount + 31) / 32];

DriverProc AskDriverFor(unsigned entry) {
    AskedFor[entry / 32].fetch_or(std::uint32_t{1} << (entry % 32), std::memory_order_relaxed);
    const DriverProc address = LookUpDriverProc(EntryPointNames[entry]);
    if (address) {
        EntryPointSlots[entry].store(address, std::memory_order_release);
        SlotFilled.store(true, std::memory_order_relaxed);
    }
    return address;
}

constexpr unsigned NoEntry = EntryPointCount;

struct Lookups {
    unsigned filled = 0;
    unsigned last_failure = NoEntry;  // in table order
};

// Asks the driver for each empty entry that `wanted` names and fills the
// slots it answers for.
template <class Wanted>
Lookups LookUpEmptyEntries(Wanted wanted) {
    const EmptyList& from = EmptyLists[CurrentEmptyList];
    EmptyList& to = EmptyLists[1 - CurrentEmptyList];
    unsigned still_empty = 0;
    Lookups lookups;
    for (unsigned i = 0; i < from.count; ++i) {
        const EntryIndex entry = from.entries[i];
        if (!IsEmptySlot(entry)) continue;  // filled by a pass cut short
        if (wanted(entry)) {
            if (AskDriverFor(entry)) {
                ++lookups.filled;
                continue;
            }
            lookups.last_failure = entry;
        }
        to.entries[still_empty++] = entry;
    }
    to.count = still_empty;
    CurrentEmptyList = 1 - CurrentEmptyList;
    return lookups;
}

// Reports follow all lookups, and only the last failure in table order is
// reported; SetErrorText leaves the text alone when it is already that one.
void Report(unsigned last_failure) {
    if (last_failure != NoEntry) SetErrorText("Failed to install extension <%s>\n", EntryPointNames[last_failure]);
}

#ifdef BRISEL_COMPLETE_TABLE
// The entries the pass under way has asked for while it read the context's
// lists, and those of them the driver did not give: the pass asks for none
// twice. The query lock guards both.
EntrySet ReadersTried;
EntrySet ReadersMissing;

// The entry's slot, asked for at most once a pass.
DriverProc SlotFromDriver(unsigned entry) {
    if (!IsEmptySlot(entry)) return EntryPointSlots[entry].load(std::memory_order_relaxed);
    if (ReadersTried.Holds(entry)) return nullptr;
    ReadersTried.Add(entry);
    const DriverProc address = AskDriverFor(entry);
    if (!address) ReadersMissing.Add(entry);
    return address;
}

IndexedStringFn TableIndexedNames() {
    return reinterpret_cast<IndexedStringFn>(SlotFromDriver(EntryIndex_glGetStringi));
}

// wglGetExtensionsStringARB, or else the EXT form that some drivers offer alone.
const char* TableWglList() {
    if (const auto arb = reinterpret_cast<ExtensionsStringFn>(SlotFromDriver(EntryIndex_wglGetExtensionsStringARB))) {
        return arb(DriverCurrentDC());
    }
    const auto ext = reinterpret_cast<ExtensionsStringExtFn>(SlotFromDriver(EntryIndex_wglGetExtensionsStringEXT));
    return ext ? ext() : nullptr;
}

constexpr ListReaders TableReaders = {&TableIndexedNames, &TableWglList};
#endif

}  // namespace

bool AnySlotFilled() { return SlotFilled.load(std::memory_order_relaxed); }

bool WasAskedFor(unsigned entry) {
    return AskedFor[entry / 32].load(std::memory_order_relaxed) >> (entry % 32) & 1;
}

void ResolveEntryPoints() {
    Report(LookUpEmptyEntries([](EntryIndex) { return true; }).last_failure);
}

#ifdef BRISEL_COMPLETE_TABLE
void ResolveOfferedEntryPoints(const ContextKind& kind) {
    ReadersTried = EntrySet();
    ReadersMissing = EntrySet();
    const EntrySet offered = OfferedEntries(kind, ContextLists::OfCurrentContext(kind, TableReaders));
    unsigned last_failure =
        LookUpEmptyEntries([&](EntryIndex entry) { return offered.Holds(entry) && !ReadersTried.Holds(entry); })
            .last_failure;
    // A reader the driver lacks counts where the context offers it.
    for (const unsigned reader :
         {EntryIndex_glGetStringi, EntryIndex_wglGetExtensionsStringARB, EntryIndex_wglGetExtensionsStringEXT}) {
        const bool later = last_failure == NoEntry || reader > last_failure;
        if (later && ReadersMissing.Holds(reader) && offered.Holds(reader)) last_failure = reader;
    }
    Report(last_failure);
}

unsigned ResolveRemainingEntryPoints() {
    return LookUpEmptyEntries([](EntryIndex) { return true; }).filled;
}
#endif
