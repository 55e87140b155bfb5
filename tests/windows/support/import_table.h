#pragma once
// A module's imports by name, as the loader bound them: for the programs that
// stand between a library and what it imports (its lookups counted or hooked,
// its heap calls made to fail).

#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

namespace import_table {

// Calls `visit(name, slot)` for each import by name of `module` from `dll`
// (named in any case), in table order, until `visit` returns false.
template <class Visit>
void ForEach(HMODULE module, const char* dll, Visit visit) {
    auto* const base = reinterpret_cast<unsigned char*>(module);
    if (!base) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); entry->Name;
         ++entry) {
        if (_stricmp(reinterpret_cast<const char*>(base + entry->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (!visit(reinterpret_cast<const char*>(by_name->Name), reinterpret_cast<void**>(&slots->u1.Function))) {
                return;
            }
        }
    }
}

// The slot through which `module` calls `function` of `dll`; null when it
// does not import it by name.
inline void** SlotOf(HMODULE module, const char* dll, const char* function) {
    void** found = nullptr;
    ForEach(module, dll, [&](const char* name, void** slot) {
        if (std::strcmp(name, function) == 0) found = slot;
        return !found;
    });
    return found;
}

// Writes `value` into an import slot, which the loader may have made
// read-only.
inline bool Write(void** slot, void* value) {
    DWORD protection = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return false;
    *slot = value;
    VirtualProtect(slot, sizeof *slot, protection, &protection);
    return true;
}

}  // namespace import_table
