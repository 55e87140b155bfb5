#include "query/context_offers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace {

// The registry's groups in its order: the versions after OpenGL 1.1, then the
// GL extensions, then the WGL ones. Each row of GroupRows is laid end to end
// as "count, entries...".
// The OpenGL ES versions in order, each "count, entries..." as GroupRows.
constexpr const char* EsLabels[] = {
#define ES_VERSION(label, ...) label,
#include "es_versions.inc"
#undef ES_VERSION
};
constexpr std::uint16_t EsRows[] = {
#define ES_VERSION(label, ...) __VA_ARGS__,
#include "es_versions.inc"
#undef ES_VERSION
};
constexpr std::size_t EsVersionCount = sizeof EsLabels / sizeof EsLabels[0];

constexpr const char* GroupLabels[] = {
#define REGISTRY_GROUP(label, ...) label,
#include "registry_groups.inc"
#undef REGISTRY_GROUP
};
constexpr std::uint16_t GroupRows[] = {
#define REGISTRY_GROUP(label, ...) __VA_ARGS__,
#include "registry_groups.inc"
#undef REGISTRY_GROUP
};
constexpr std::size_t GroupCount = sizeof GroupLabels / sizeof GroupLabels[0];

constexpr std::uint16_t RemovedFromCoreProfile[] = {
#define REMOVED_FROM_CORE_PROFILE(name, entry) entry,
#include "core_profile_removals.inc"
#undef REMOVED_FROM_CORE_PROFILE
};

constexpr std::array<std::uint16_t, GroupCount> RowStarts() {
    std::array<std::uint16_t, GroupCount> starts{};
    std::size_t at = 0;
    for (std::size_t group = 0; group < GroupCount; ++group) {
        starts[group] = static_cast<std::uint16_t>(at);
        at += 1 + GroupRows[at];
    }
    return starts;
}
constexpr std::array<std::uint16_t, GroupCount> GroupRowStarts = RowStarts();
static_assert(GroupRowStarts[GroupCount - 1] + 1 + GroupRows[GroupRowStarts[GroupCount - 1]] ==
                  sizeof GroupRows / sizeof GroupRows[0],
              "every group's row read whole");

constexpr std::size_t Length(const char* text) {
    std::size_t length = 0;
    while (text[length]) ++length;
    return length;
}

constexpr bool IsVersion(const char* label) { return label[0] == 'O'; }  // "OpenGL 4.5"

// The version groups lead and run in order: "OpenGL X.Y" -> X * 10 + Y.
constexpr int VersionNumber(const char* label) { return (label[7] - '0') * 10 + (label[9] - '0'); }

constexpr std::size_t CountVersions() {
    std::size_t count = 0;
    while (count < GroupCount && IsVersion(GroupLabels[count])) ++count;
    return count;
}
constexpr std::size_t VersionCount = CountVersions();

constexpr bool VersionsReadable() {
    for (std::size_t group = 0; group < VersionCount; ++group) {
        if (Length(GroupLabels[group]) != 10) return false;
    }
    for (std::size_t group = VersionCount; group < GroupCount; ++group) {
        if (IsVersion(GroupLabels[group])) return false;
    }
    return true;
}
static_assert(VersionsReadable(), "the versions lead, each \"OpenGL X.Y\"");

constexpr std::array<std::uint8_t, GroupCount> LabelLengths() {
    std::array<std::uint8_t, GroupCount> lengths{};
    for (std::size_t group = 0; group < GroupCount; ++group) {
        lengths[group] = static_cast<std::uint8_t>(Length(GroupLabels[group]));
    }
    return lengths;
}
constexpr std::array<std::uint8_t, GroupCount> GroupLabelLengths = LabelLengths();

constexpr void AddGroup(EntrySet& entries, std::size_t group) {
    const std::uint16_t* row = &GroupRows[GroupRowStarts[group]];
    for (std::uint16_t i = 1; i <= row[0]; ++i) entries.Add(row[i]);
}

// What every version up to each one requires, built by the compiler: the
// versions a context offers are one of these.
constexpr std::array<EntrySet, VersionCount> VersionsUpTo() {
    std::array<EntrySet, VersionCount> sets{};
    EntrySet so_far;
    for (std::size_t version = 0; version < VersionCount; ++version) {
        AddGroup(so_far, version);
        sets[version] = so_far;
    }
    return sets;
}
constexpr std::array<EntrySet, VersionCount> EntriesOfVersionsUpTo = VersionsUpTo();

// "OpenGL ES X.Y" -> X * 10 + Y (the generator checks the form).
constexpr int EsVersionNumber(const char* label) { return (label[10] - '0') * 10 + (label[12] - '0'); }

// What every ES version up to each one requires.
constexpr std::array<EntrySet, EsVersionCount> EsVersionsUpTo() {
    std::array<EntrySet, EsVersionCount> sets{};
    EntrySet so_far;
    std::size_t at = 0;
    for (std::size_t version = 0; version < EsVersionCount; ++version) {
        for (std::uint16_t i = 1; i <= EsRows[at]; ++i) so_far.Add(EsRows[at + i]);
        at += 1 + EsRows[at];
        sets[version] = so_far;
    }
    return sets;
}
constexpr std::array<EntrySet, EsVersionCount> EntriesOfEsVersionsUpTo = EsVersionsUpTo();

constexpr EntrySet CoreProfileRemovals() {
    EntrySet removed;
    for (const std::uint16_t entry : RemovedFromCoreProfile) removed.Add(entry);
    return removed;
}
constexpr EntrySet RemovedFromTheCoreProfile = CoreProfileRemovals();
constexpr EntrySet EveryEntry = EntrySet::Everything();

// Each extension group with functions, laid out as one record of bytes:
// its name's length and letters, how many versions must be offered for all
// its functions to be offered already (VersionCount + 1: never), its entry
// count and its entries (two bytes each, little-endian). A name of a
// context's list costs one look at the name table and, for an extension with
// functions, one record, mostly in a single cache line: the lists are read
// under a context just made current, by a library maybe just loaded.
constexpr std::array<std::uint8_t, EntryPointCount> FirstVersions() {
    std::array<std::uint8_t, EntryPointCount> first{};
    for (std::uint8_t& version : first) version = static_cast<std::uint8_t>(VersionCount);
    for (std::size_t version = VersionCount; version-- > 0;) {
        const std::uint16_t* row = &GroupRows[GroupRowStarts[version]];
        for (std::uint16_t i = 1; i <= row[0]; ++i) first[row[i]] = static_cast<std::uint8_t>(version);
    }
    return first;
}
constexpr std::array<std::uint8_t, EntryPointCount> FirstVersionOf = FirstVersions();

constexpr std::size_t RecordSize(std::size_t group) {
    return 1 + GroupLabelLengths[group] + 1 + 2 + 2 * std::size_t{GroupRows[GroupRowStarts[group]]};
}

constexpr bool HasFunctions(std::size_t group) { return GroupRows[GroupRowStarts[group]] != 0; }

constexpr std::size_t RecordBytes() {
    std::size_t bytes = 0;
    for (std::size_t group = VersionCount; group < GroupCount; ++group) {
        if (HasFunctions(group)) bytes += RecordSize(group);
    }
    return bytes;
}
constexpr std::size_t RecordsSize = RecordBytes();
static_assert(RecordsSize <= 0xFFFF, "record offsets fit 16 bits");

constexpr std::array<std::uint8_t, RecordsSize> BuildRecords() {
    std::array<std::uint8_t, RecordsSize> records{};
    std::size_t at = 0;
    for (std::size_t group = VersionCount; group < GroupCount; ++group) {
        if (!HasFunctions(group)) continue;
        const char* label = GroupLabels[group];
        records[at++] = GroupLabelLengths[group];
        for (std::size_t i = 0; i < GroupLabelLengths[group]; ++i) records[at++] = static_cast<std::uint8_t>(label[i]);
        const std::uint16_t* row = &GroupRows[GroupRowStarts[group]];
        std::uint8_t versions_needed = 0;
        for (std::uint16_t i = 1; i <= row[0]; ++i) {
            const std::uint8_t needed = static_cast<std::uint8_t>(FirstVersionOf[row[i]] + 1);
            if (needed > versions_needed) versions_needed = needed;
        }
        records[at++] = versions_needed;
        records[at++] = static_cast<std::uint8_t>(row[0] & 0xFF);
        records[at++] = static_cast<std::uint8_t>(row[0] >> 8);
        for (std::uint16_t i = 1; i <= row[0]; ++i) {
            records[at++] = static_cast<std::uint8_t>(row[i] & 0xFF);
            records[at++] = static_cast<std::uint8_t>(row[i] >> 8);
        }
    }
    return records;
}
constexpr std::array<std::uint8_t, RecordsSize> ExtensionRecords = BuildRecords();

// Eight bytes from `text`, little-endian (x86): byte by byte where the
// compiler builds the table, one load at run time.
constexpr std::uint64_t Word(const char* text) {
    std::uint64_t word = 0;
    if (__builtin_is_constant_evaluated()) {
        for (int i = 0; i < 8; ++i) word |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    } else {
        std::memcpy(&word, text, sizeof word);
    }
    return word;
}

// A name's hash takes its length and two of its words: names share their
// first letters and differ at their ends.
constexpr std::uint64_t NameHash(const char* name, std::size_t length) {
    std::uint64_t mixed = length;
    if (length >= 8) {
        const std::uint64_t head = Word(name + (length >= 11 ? 3 : 0));  // past "GL_"
        mixed ^= Word(name + length - 8) ^ (head << 29 | head >> 35);
    } else {
        for (std::size_t i = 0; i < length; ++i) mixed = mixed << 8 | static_cast<unsigned char>(name[i]);
    }
    // One multiplication: three on a 32-bit machine.
    const std::uint64_t hash = mixed * 0x9E3779B97F4A7C15u;
    return hash ^ (hash >> 32);
}

// The records by name: an open-addressed table built by the compiler. Each
// slot holds a record's offset and 16 more bits of its name's hash, so that
// a name no record has (most names of a list have no functions of their own)
// is turned away without reading a record.
constexpr std::size_t CountRecords() {
    std::size_t count = 0;
    for (std::size_t group = VersionCount; group < GroupCount; ++group) count += HasFunctions(group);
    return count;
}
constexpr std::size_t NameSlots = 1024;
static_assert(NameSlots >= 2 * CountRecords(), "the name table stays sparse");
constexpr std::uint32_t FreeSlot = 0xFFFFFFFFu;

constexpr std::size_t SlotOf(std::uint64_t hash) { return static_cast<std::size_t>(hash >> 40) % NameSlots; }
constexpr std::uint32_t TagOf(std::uint64_t hash) { return static_cast<std::uint32_t>(hash & 0xFFFF) << 16; }

constexpr std::array<std::uint32_t, NameSlots> BuildNameTable() {
    std::array<std::uint32_t, NameSlots> slots{};
    for (std::uint32_t& slot : slots) slot = FreeSlot;
    std::size_t at = 0;
    for (std::size_t group = VersionCount; group < GroupCount; ++group) {
        if (!HasFunctions(group)) continue;
        const std::uint64_t hash = NameHash(GroupLabels[group], GroupLabelLengths[group]);
        std::size_t slot = SlotOf(hash);
        while (slots[slot] != FreeSlot) slot = (slot + 1) % NameSlots;
        slots[slot] = TagOf(hash) | static_cast<std::uint32_t>(at);
        at += RecordSize(group);
    }
    return slots;
}
constexpr std::array<std::uint32_t, NameSlots> RecordsByName = BuildNameTable();

// Whether the `length` bytes at `a` and `b` are the same: eight at a time,
// the last eight overlapping, with no call.
bool SameBytes(const std::uint8_t* a, const char* b, std::size_t length) {
    if (length < 8) {
        for (std::size_t i = 0; i < length; ++i) {
            if (a[i] != static_cast<unsigned char>(b[i])) return false;
        }
        return true;
    }
    const char* bytes = reinterpret_cast<const char*>(a);
    for (std::size_t i = 0; i + 8 < length; i += 8) {
        if (Word(bytes + i) != Word(b + i)) return false;
    }
    return Word(bytes + length - 8) == Word(b + length - 8);
}

// The record `name` (of that hash) names, or null.
const std::uint8_t* RecordOf(std::string_view name, std::uint64_t hash) {
    for (std::size_t slot = SlotOf(hash); RecordsByName[slot] != FreeSlot; slot = (slot + 1) % NameSlots) {
        if ((RecordsByName[slot] & 0xFFFF0000u) != TagOf(hash)) continue;
        const std::uint8_t* record = &ExtensionRecords[RecordsByName[slot] & 0xFFFFu];
        if (record[0] == name.size() && SameBytes(record + 1, name.data(), name.size())) return record;
    }
    return nullptr;
}

// Adds what the extension of `record` requires beyond the `versions` offered.
void AddExtension(EntrySet& offered, const std::uint8_t* record, std::size_t versions) {
    record += 1 + record[0];
    if (record[0] <= versions) return;  // every one of its functions is a version's
    const unsigned count = record[1] | unsigned{record[2]} << 8;
    for (const std::uint8_t* entry = record + 3; entry < record + 3 + 2 * count; entry += 2) {
        offered.Add(entry[0] | unsigned{entry[1]} << 8);
    }
}

// The names of a list, taken a batch at a time: the table's slots and the
// records of the names of a batch are asked of memory together, so that
// their fetches overlap, before any of them is read.
class NameBatches {
public:
    NameBatches(EntrySet& offered, std::size_t versions) : offered_(offered), versions_(versions) {}

    void Add(std::string_view name) {
        const std::uint64_t hash = NameHash(name.data(), name.size());
        __builtin_prefetch(&RecordsByName[SlotOf(hash)]);
        names_[count_] = name;
        hashes_[count_] = hash;
        if (++count_ == Size) Finish();
    }

    void Finish() {
        for (unsigned i = 0; i < count_; ++i) {
            const std::uint32_t slot = RecordsByName[SlotOf(hashes_[i])];
            if (slot != FreeSlot) __builtin_prefetch(&ExtensionRecords[slot & 0xFFFFu]);
        }
        for (unsigned i = 0; i < count_; ++i) {
            if (const std::uint8_t* record = RecordOf(names_[i], hashes_[i])) AddExtension(offered_, record, versions_);
        }
        count_ = 0;
    }

private:
    static constexpr unsigned Size = 32;
    EntrySet& offered_;
    const std::size_t versions_;
    unsigned count_ = 0;
    std::string_view names_[Size];
    std::uint64_t hashes_[Size];
};

}  // namespace

EntrySet OfferedEntries(const ContextKind& kind, const ContextLists& lists) {
    // OpenGL ES 1.x is another API, which the registry's "gles2" leaves out.
    const bool es = kind.es && kind.major >= 2;
    if (!kind.desktop_version && !es) return EveryEntry;
    EntrySet offered;
    const int version = kind.major > 9 ? 99 : kind.major * 10 + (kind.minor > 9 ? 9 : kind.minor);
    std::size_t versions = 0;  // how many of the desktop version groups the context has
    if (es) {
        // An ES version's functions are its own; the extensions it lists add
        // all of theirs.
        std::size_t es_versions = 0;
        while (es_versions < EsVersionCount && EsVersionNumber(EsLabels[es_versions]) <= version) ++es_versions;
        if (es_versions) offered = EntriesOfEsVersionsUpTo[es_versions - 1];
    } else {
        while (versions < VersionCount && VersionNumber(GroupLabels[versions]) <= version) ++versions;
        if (versions) offered = EntriesOfVersionsUpTo[versions - 1];
    }
    bool compatibility = false;
    NameBatches batches(offered, versions);
    lists.ForEachName([&](std::string_view name) {
        batches.Add(name);
        if (name == "GL_ARB_compatibility") compatibility = true;
    });
    batches.Finish();
    // What OpenGL 3.0 deprecated is gone from a core profile and a
    // forward-compatible context, and from 3.1 without GL_ARB_compatibility.
    const bool deprecated_gone = kind.core_profile || kind.forward_compatible ||
                                 (!es && kind.major == 3 && kind.minor == 1 && !compatibility);
    if (deprecated_gone) offered.Remove(RemovedFromTheCoreProfile);
    // It reads the WGL list, which tells what else the context offers.
    offered.Add(EntryIndex_wglGetExtensionsStringARB);
    return offered;
}
