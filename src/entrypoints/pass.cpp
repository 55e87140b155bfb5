#include <array>
#include <cstdint>

#include "entrypoints/table.h"
#include "frame/state.h"
#ifdef BRISEL_COMPLETE_TABLE
#  include "entrypoints/context_fingerprint.h"
#endif

namespace {

using EntryIndex = std::uint16_t;
static_assert(EntryPointCount <= UINT16_MAX, "entry indices fit 16 bits");

constexpr std::array<EntryIndex, EntryPointCount> WholeTable() {
    std::array<EntryIndex, EntryPointCount> entries{};
    for (unsigned i = 0; i < EntryPointCount; ++i) entries[i] = static_cast<EntryIndex>(i);
    return entries;
}

// The entries whose slot is still empty, in table order: the first
// EmptyEntryCount of EmptyEntries. Only a pass looks them up, so a table the
// driver has filled costs a pass nothing. Constant-initialised to the whole
// table (no code at load); the query lock guards both.
std::array<EntryIndex, EntryPointCount> EmptyEntries = WholeTable();
unsigned EmptyEntryCount = EntryPointCount;

#ifdef BRISEL_COMPLETE_TABLE
// The context the last pass ran under; the query lock guards it.
RememberedFingerprint LastPassContext;
#endif

// Asks the driver for every empty entry once, fills the slots it answers for
// and reports the last failure.
void LookUpEmptyEntries() {
    unsigned still_empty = 0;
    for (unsigned i = 0; i < EmptyEntryCount; ++i) {
        const EntryIndex entry = EmptyEntries[i];
        const DriverProc address = LookUpDriverProc(EntryPointNames[entry]);
        if (address) {
            EntryPointSlots[entry].store(address, std::memory_order_release);
        } else {
            // Compacted in place: the failures keep table order.
            EmptyEntries[still_empty++] = entry;
        }
    }
    EmptyEntryCount = still_empty;
    // Reports follow all lookups, and each replaces the last, so only the
    // last failure in table order is reported; SetErrorText leaves the text
    // alone when it is already that one.
    if (still_empty) {
        SetErrorText("Failed to install extension <%s>\n", EntryPointNames[EmptyEntries[still_empty - 1]]);
    }
}

}  // namespace

void ResolveEntryPoints() {
#ifdef BRISEL_COMPLETE_TABLE
    // A context answers a name the same way every time, so a pass under the
    // context of the last one would find nothing new: the complete table's
    // many names the driver lacks are asked again only under another context.
    if (EmptyEntryCount == 0) return;
    const ContextFingerprint now = ContextFingerprint::OfCurrentContext();
    if (!now.context) {
        // Every lookup would fail. Whatever context is current at the next
        // query gets a pass, even the one remembered.
        LastPassContext.Forget();
        return;
    }
    if (LastPassContext.Is(now)) return;
    LookUpEmptyEntries();
    LastPassContext.Remember(now);
#else
    LookUpEmptyEntries();
#endif
}
