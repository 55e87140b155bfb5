#include "query/pass.h"

#include <atomic>
#include <cstdint>

#include "query/error_text.h"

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
// Whether the set is empty, for queries that read it without the lock.
std::atomic<bool> NoEntryEmpty{false};

// After entries left the set.
void NoteEntriesLeft() {
    for (unsigned word = 0; word < EntrySet::Words; ++word) {
        if (EmptyEntries.Word(word)) return;
    }
    NoEntryEmpty.store(true, std::memory_order_release);
}

}  // namespace

bool EveryEntryFilled() noexcept { return NoEntryEmpty.load(std::memory_order_acquire); }

namespace pass {

// Each slot is stored before its entry leaves the set.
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
            NoteSlotFilled();
            if (!EmptyEntries.Word(word)) NoteEntriesLeft();
        }
    }
    return lookups;
}

bool IsEmpty(unsigned entry) { return EmptyEntries.Holds(entry); }

DriverProc LookUpEntry(unsigned entry) {
    NoteAskedFor(entry / 32, std::uint32_t{1} << (entry % 32));
    const DriverProc address = LookUpDriverProc(EntryPointNames[entry]);
    if (address) {
        FillSlot(entry, address);
        EmptyEntries.Remove(entry);
        NoteSlotFilled();
        NoteEntriesLeft();
    }
    return address;
}

void Begin() {
    if (PassUnderWay) {
        for (unsigned entry = 0; entry < EntryPointCount; ++entry) {
            if (EmptyEntries.Holds(entry) && !IsEmptySlot(entry)) EmptyEntries.Remove(entry);
        }
        NoteEntriesLeft();
    }
    PassUnderWay = true;
}

void End() { PassUnderWay = false; }

// SetErrorText leaves the text alone when it is already that one.
void Report(unsigned last_failure) {
    if (last_failure != NoEntry) SetErrorText("Failed to install extension <%s>\n", EntryPointNames[last_failure]);
}

}  // namespace pass

void ResolveEntryPoints() {
    pass::Begin();
    pass::Report(pass::LookUpEmptyEntries(WholeTable).last_failure);
    pass::End();
}

unsigned ResolveRemainingEntryPoints() {
    pass::Begin();
    const unsigned filled = pass::LookUpEmptyEntries(WholeTable).filled;
    pass::End();
    return filled;
}

void EmptyTableAsAtLoad() {
    EmptySlotsAsAtLoad();
    EmptyEntries = WholeTable;
    PassUnderWay = false;
}
