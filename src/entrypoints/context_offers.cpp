#include "entrypoints/context_offers.h"

#ifdef BRISEL_COMPLETE_TABLE

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

// The registry's groups in its order: the versions after OpenGL 1.1, then the
// GL extensions, then the WGL ones. Each row of GroupRows is laid end to end
// as "count, entries...".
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

// The extension groups by name: an open-addressed table of FNV-1a hashes,
// built by the compiler, so that each name of a context's lists costs a
// hash and, mostly, one comparison.
constexpr std::size_t NameSlots = 2048;
static_assert(NameSlots >= 2 * GroupCount, "the name table stays sparse");

constexpr std::uint32_t NameHash(const char* name, std::size_t length) {
    std::uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < length; ++i) hash = (hash ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return hash;
}

constexpr std::array<std::uint16_t, NameSlots> BuildNameTable() {
    std::array<std::uint16_t, NameSlots> slots{};  // group + 1; 0: free
    for (std::size_t group = VersionCount; group < GroupCount; ++group) {
        const char* label = GroupLabels[group];
        std::size_t slot = NameHash(label, Length(label)) % NameSlots;
        while (slots[slot]) slot = (slot + 1) % NameSlots;
        slots[slot] = static_cast<std::uint16_t>(group + 1);
    }
    return slots;
}
constexpr std::array<std::uint16_t, NameSlots> ExtensionsByName = BuildNameTable();

// The extension group `name` names, or GroupCount for none.
std::size_t ExtensionGroup(std::string_view name) {
    std::size_t slot = NameHash(name.data(), name.size()) % NameSlots;
    for (; ExtensionsByName[slot]; slot = (slot + 1) % NameSlots) {
        const std::size_t group = ExtensionsByName[slot] - 1u;
        if (name == GroupLabels[group]) return group;
    }
    return GroupCount;
}

void AddGroup(EntrySet& entries, std::size_t group) {
    const std::uint16_t* row = &GroupRows[GroupRowStarts[group]];
    for (std::uint16_t i = 1; i <= row[0]; ++i) entries.Add(row[i]);
}

}  // namespace

EntrySet OfferedEntries(const ContextKind& kind, const ContextLists& lists) {
    EntrySet offered;
    if (!kind.desktop_version) {
        offered.AddEverything();
        return offered;
    }
    const int version = kind.major * 10 + (kind.minor > 9 ? 9 : kind.minor);
    for (std::size_t group = 0; group < VersionCount; ++group) {
        if (kind.major > 9 || VersionNumber(GroupLabels[group]) <= version) AddGroup(offered, group);
    }
    bool compatibility = false;
    lists.ForEachName([&](std::string_view name) {
        const std::size_t group = ExtensionGroup(name);
        if (group == GroupCount) return;
        AddGroup(offered, group);
        if (name == "GL_ARB_compatibility") compatibility = true;
    });
    // What OpenGL 3.0 deprecated is gone from a core profile and a
    // forward-compatible context, and from 3.1 without GL_ARB_compatibility.
    const bool deprecated_gone = kind.core_profile || kind.forward_compatible ||
                                 (kind.major == 3 && kind.minor == 1 && !compatibility);
    if (deprecated_gone) {
        for (const std::uint16_t entry : RemovedFromCoreProfile) offered.Remove(entry);
    }
    // It reads the WGL list, which tells what else the context offers.
    offered.Add(EntryIndex_wglGetExtensionsStringARB);
    return offered;
}

#endif
