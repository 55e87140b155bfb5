#include <atomic>
#include <cstdint>

#include "entrypoints/table.h"
#include "frame/state.h"
#ifdef BRISEL_COMPLETE_TABLE
#  include "entrypoints/context_offers.h"
#  include "extensions/context_lists.h"
#endif

namespace {

// The entries whose slot is still empty: only a pass looks them up, and a
// table the driver has filled costs a pass nothing. An entry leaves the set
// right after its slot is filled, one word stored at a time, so a pass cut
// short (its thread killed) leaves a set that holds at most what it filled
// last; the next pass, finding the last one unfinished, drops what the slots
// tell is filled. Constant-initialised (no code at load); the query lock
// guards it.
constexpr EntrySet WholeTable = EntrySet::Everything();
EntrySet EmptyEntries = WholeTable;
bool PassUnderWay = false;

// Written as the passes go, read by the diagnostics on any thread.
std::atomic<bool> SlotFilled{false};
std::atomic<std::uint32_t> AskedFor[EntrySet::Words];

// Only a pass writes them, under the query lock: plain stores suffice.
void NoteAskedFor(unsigned word, std::uint32_t entries) {
    AskedFor[word].store(AskedFor[word].load(std::memory_order_relaxed) | entries, std::memory_order_relaxed);
}

constexpr unsigned NoEntry = EntryPointCount;

struct Lookups {
    unsigned filled = 0;
    unsigned last_failure = NoEntry;  // in table order
};

// Asks the driver for each empty entry of `wanted`, in table order, and
// fills the slots it answers for. Each slot is stored before its entry
// leaves the set.
Lookups LookUpEmptyEntries(const EntrySet& wanted) {
    Lookups lookups;
    for (unsigned word = 0; word < EntrySet::Words; ++word) {
        const std::uint32_t asked = EmptyEntries.Word(word) & wanted.Word(word);
        if (!asked) continue;
        NoteAskedFor(word, asked);
        std::uint32_t filled = 0;
        for (std::uint32_t bits = asked; bits; bits &= bits - 1) {
            const unsigned entry = word * 32 + static_cast<unsigned>(__builtin_ctz(bits));
            if (const DriverProc address = LookUpDriverProc(EntryPointNames[entry])) {
                FillSlot(entry, address);
                filled |= bits & (~bits + 1);
            } else {
                lookups.last_failure = entry;
            }
        }
        if (filled) {
            EmptyEntries.RemoveWord(word, filled);
            lookups.filled += static_cast<unsigned>(__builtin_popcount(filled));
            SlotFilled.store(true, std::memory_order_relaxed);
        }
    }
    return lookups;
}

// Marks a pass begun. After one cut short, drops the entries whose slots it
// filled but which it had no time to take out of the set.
void BeginPass() {
    if (PassUnderWay) {
        for (unsigned entry = 0; entry < EntryPointCount; ++entry) {
            if (EmptyEntries.Holds(entry) && !IsEmptySlot(entry)) EmptyEntries.Remove(entry);
        }
    }
    PassUnderWay = true;
}

void EndPass() { PassUnderWay = false; }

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

DriverProc AskDriverFor(unsigned entry) {
    const DriverProc address = LookUpDriverProc(EntryPointNames[entry]);
    if (address) {
        FillSlot(entry, address);
        EmptyEntries.Remove(entry);
        SlotFilled.store(true, std::memory_order_relaxed);
    }
    return address;
}

// The entry's slot, asked for at most once a pass.
DriverProc SlotFromDriver(unsigned entry) {
    if (!EmptyEntries.Holds(entry)) return DriverBehindSlot(entry);
    if (ReadersTried.Holds(entry)) return nullptr;
    ReadersTried.Add(entry);
    NoteAskedFor(entry / 32, std::uint32_t{1} << (entry % 32));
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
    BeginPass();
    Report(LookUpEmptyEntries(WholeTable).last_failure);
    EndPass();
}

#ifdef BRISEL_COMPLETE_TABLE
void ResolveOfferedEntryPoints(const ContextKind& kind) {
    BeginPass();
    ReadersTried = EntrySet();
    ReadersMissing = EntrySet();
    EntrySet wanted = OfferedEntries(kind, ContextLists::OfCurrentContext(kind, TableReaders));
    // A reader the driver lacks counts where the context offers it.
    unsigned last_failure = NoEntry;
    for (const unsigned reader :
         {EntryIndex_glGetStringi, EntryIndex_wglGetExtensionsStringARB, EntryIndex_wglGetExtensionsStringEXT}) {
        if (ReadersMissing.Holds(reader) && wanted.Holds(reader) && (last_failure == NoEntry || reader > last_failure)) {
            last_failure = reader;
        }
    }
    wanted.Remove(ReadersTried);
    const unsigned last_of_the_rest = LookUpEmptyEntries(wanted).last_failure;
    if (last_of_the_rest != NoEntry && (last_failure == NoEntry || last_of_the_rest > last_failure)) {
        last_failure = last_of_the_rest;
    }
    Report(last_failure);
    EndPass();
}

unsigned ResolveRemainingEntryPoints() {
    BeginPass();
    const unsigned filled = LookUpEmptyEntries(WholeTable).filled;
    EndPass();
    return filled;
}
#endif
