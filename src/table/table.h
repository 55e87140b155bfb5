#pragma once
// The entry-point table: the driver functions of the library's table in a
// fixed order, each a name and a slot. The list itself is the generated
// entry_points.inc of the table the library is built with.

#include <atomic>
#include <cstdint>

#include "platform/driver.h"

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

// A layer above may stand between a filled slot and the driver (the checking
// mode): set once at load, before any pass, it gives what the entry's slot
// holds in place of the driver's address, and the address is kept beside the
// slot. Unset, a filled slot holds the driver's address itself.
using SlotStandIn = DriverProc (*)(unsigned entry, DriverProc driver);
void SetSlotStandIn(SlotStandIn stand_in);
// Fills the entry's slot with the driver's address, or with what stands in for it.
void FillSlot(unsigned entry, DriverProc driver);
// The driver's address of each entry filled while a stand-in was set, null
// for the others. C linkage, as the slots.
extern "C" std::atomic<DriverProc> SlotDriverAddresses[EntryPointCount];
// The driver's address a filled slot leads to.
inline DriverProc DriverBehindSlot(unsigned entry) {
    const DriverProc driver = SlotDriverAddresses[entry].load(std::memory_order_acquire);
    return driver ? driver : EntryPointSlots[entry].load(std::memory_order_relaxed);
}

// Whether the entry's slot still holds its stub (or, with diagnostics on,
// the entry's diagnostic stub).
bool IsEmptySlot(unsigned entry);
// The stub the entry's slot holds at load.
DriverProc EmptySlotStubOf(unsigned entry);

// A set of entries, one bit each, in table order.
class EntrySet {
public:
    static constexpr unsigned Words = (EntryPointCount + 31) / 32;

    static constexpr EntrySet Everything() {
        EntrySet all;
        for (unsigned entry = 0; entry < EntryPointCount; ++entry) all.Add(entry);
        return all;
    }

    constexpr void Add(unsigned entry) { words_[entry / 32] |= std::uint32_t{1} << (entry % 32); }
    constexpr void Remove(unsigned entry) { words_[entry / 32] &= ~(std::uint32_t{1} << (entry % 32)); }
    constexpr bool Holds(unsigned entry) const { return words_[entry / 32] >> (entry % 32) & 1; }
    constexpr void Add(const EntrySet& other) {
        for (unsigned i = 0; i < Words; ++i) words_[i] |= other.words_[i];
    }
    constexpr void Remove(const EntrySet& other) {
        for (unsigned i = 0; i < Words; ++i) words_[i] &= ~other.words_[i];
    }
    constexpr std::uint32_t Word(unsigned i) const { return words_[i]; }
    constexpr void RemoveWord(unsigned i, std::uint32_t entries) { words_[i] &= ~entries; }

private:
    std::uint32_t words_[Words] = {};
};

// What the passes have done so far, written by them and read on any thread
// to tell why a slot is still empty: whether any slot was ever filled, and
// whether the driver was ever asked for the entry.
void NoteSlotFilled();
bool AnySlotFilled();
// Only a pass writes them, under the query lock: `entries` are those of the
// set's word `word`.
void NoteAskedFor(unsigned word, std::uint32_t entries);
bool WasAskedFor(unsigned entry);

// Every slot its stub and nothing ever asked for, as at load. For a host
// program that runs many drivers through one copy of the library (the driver
// fuzzer), while no forwarder runs.
void EmptySlotsAsAtLoad();
