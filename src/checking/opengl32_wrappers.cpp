// OpenGL 1.0 and 1.1 under the checking mode. Programs call them through
// their own imports of opengl32.dll, not through the library: while the mode
// is on, each calling module's import address table leads them to a wrapper
// here instead (generated/checking/opengl32_entries.inc), which calls
// opengl32.dll's own function. That also shows the mode glBegin and glEnd,
// between which nothing may read an error, and the program's glGetError,
// which gets back the errors the mode read before it.
#include "checking/checking.h"

#include <atomic>
#include <cstdint>

#include <psapi.h>

#include "checking/checked_call.h"
#include "checking/checking_state.h"

namespace {

// Redirects the calling modules' imports of opengl32.dll to checking wrappers and puts them back
// later. One generated list, included repeatedly under different macros, yields the index enum,
// the names, the wrappers and the wrapper table, so an index means the same function in each.
// FindOpengl32Functions must fill the addresses first, since PatchImportTables recognises an
// import by its address and the wrappers call through the same array. Each changed import is
// recorded under PatchLock, and UnpatchImportTables works from that record. Functions fetched
// through wglGetProcAddress take a second path, where the returned pointer is replaced instead of
// an import.
enum Opengl32Index : unsigned {
#define OPENGL32_ENTRY(result, name, ...) Opengl32_##name,
#define OPENGL32_VOID_ENTRY(result, name, ...) Opengl32_##name,
#define HAND_WRAPPED_ENTRY(name, ...) Opengl32_##name,
#include "generated/checking/opengl32_entries.inc"
#undef OPENGL32_ENTRY
#undef OPENGL32_VOID_ENTRY
#undef HAND_WRAPPED_ENTRY
    Opengl32Count
};

// In the order of Opengl32Index, as both come from the same list; FindOpengl32Functions looks up
// each name and stores its address at the same index.
const char* const Opengl32Names[Opengl32Count] = {
#define OPENGL32_ENTRY(result, name, ...) #name,
#define OPENGL32_VOID_ENTRY(result, name, ...) #name,
#define HAND_WRAPPED_ENTRY(name, ...) #name,
#include "generated/checking/opengl32_entries.inc"
#undef OPENGL32_ENTRY
#undef OPENGL32_VOID_ENTRY
#undef HAND_WRAPPED_ENTRY
};

// opengl32.dll's own address of each, found when the mode is switched on.
DriverProc Opengl32Addresses[Opengl32Count];

// The address is stored without its type, so `Fn` must be the function's exact signature and
// calling convention; nothing checks it.
template <class Fn>
Fn Opengl32(unsigned index) {
    return reinterpret_cast<Fn>(Opengl32Addresses[index]);
}

// On either path the driver is called exactly once. Without a record the wrapper only passes the
// call on, which is what keeps glGetError from being called inside a glBegin pair. The result is
// kept before EndCheckedCall, because errors can be read only after the call and the report comes
// before the return. `captures` arrives in parentheses so that its commas survive as one macro
// argument; CHECK_VALUES takes them off again inside the braces.
#define OPENGL32_ENTRY(result, name, params, args, index, captures)                      \
    result APIENTRY Checked_##name params {                                             \
        const auto driver = Opengl32<result(APIENTRY*) params>(index);                 \
        ThreadCheck* const thread = BeginCheckedCall();                                 \
        if (!thread) return driver args;                                                \
        const auto result_of_call = driver args;                                                 \
        if (EndCheckedCall(thread)) ReportCall(thread, #name, {CHECK_VALUES captures}); \
        return result_of_call;                                                                 \
    }
// With no result to keep, one driver call serves both the checked and the unchecked path, and the
// null test moves behind it.
#define OPENGL32_VOID_ENTRY(result, name, params, args, index, captures)                           \
    void APIENTRY Checked_##name params {                                                          \
        const auto driver = Opengl32<void(APIENTRY*) params>(index);                              \
        ThreadCheck* const thread = BeginCheckedCall();                                            \
        driver args;                                                                               \
        if (thread && EndCheckedCall(thread)) ReportCall(thread, #name, {CHECK_VALUES captures});  \
    }

// glBegin: errors pending before it are read and reported; after it nothing
// is read until glEnd.
#define HAND_WRAPPED_glBegin(index, captures)                                            \
    void APIENTRY Checked_glBegin(GLenum mode) {                                         \
        ThreadCheck* const thread = BeginCheckedCall();                                  \
        if (thread && thread->pending.count) {                                           \
            ReportErrors(thread, ErrorsRead::PendingBefore, "glBegin", {CHECK_VALUES captures}); \
            thread->pending.count = 0;                                                   \
        }                                                                                \
        Opengl32<void(APIENTRY*)(GLenum)>(index)(mode);                                  \
        if (!thread) return;                                                             \
        /* Under a watched context, a glBegin the driver refused told of its error */    \
        /* and opened nothing: its error may be read. */                                 \
        if (thread->watch && EndCheckedCall(thread)) {                                   \
            ReportErrors(thread, ErrorsRead::RaisedBy, "glBegin", {CHECK_VALUES captures}); \
            return;                                                                      \
        }                                                                                \
        thread->inside_begin_end = true;                                                 \
        thread->begin_call = thread->calls;                                              \
    }
// glEnd: what the calls since glBegin raised is read after it.
#define HAND_WRAPPED_glEnd(index, captures)                                               \
    void APIENTRY Checked_glEnd() {                                                       \
        ThreadCheck* const thread = CurrentThreadCheck();                                 \
        Opengl32<void(APIENTRY*)()>(index)();                                             \
        if (!thread || !thread->context) return;                                          \
        const bool was_inside = thread->inside_begin_end;                                 \
        thread->inside_begin_end = false;                                                 \
        ++thread->calls;                                                                  \
        if (EndOfBeginEnd(thread)) {                                                      \
            ReportErrors(thread, was_inside ? ErrorsRead::RaisedBetweenBeginAndEnd : ErrorsRead::RaisedBy, \
                         "glEnd", {CHECK_VALUES captures});                               \
        }                                                                                 \
    }
// glGetError: first what the mode read and reported and the program has not
// seen yet, then the driver's own; one the mode never saw is reported first.
#define HAND_WRAPPED_glGetError(index, captures)                                          \
    GLenum APIENTRY Checked_glGetError() {                                                \
        const auto driver = Opengl32<GLenum(APIENTRY*)()>(index);                         \
        ThreadCheck* const thread = CurrentThreadCheck();                                 \
        if (!thread || !thread->context || thread->inside_begin_end) return driver();     \
        if (thread->met_pending.count) {                                                  \
            ++thread->calls;                                                              \
            thread->pending = thread->met_pending;                                        \
            thread->met_pending.count = 0;                                                \
            KeepPendingMessage(thread);                                                   \
            ReportErrors(thread, ErrorsRead::PendingBefore, "glGetError", {});            \
        }                                                                                 \
        if (thread->held.count) return thread->held.Take();                               \
        thread->outside_error = false;                                                    \
        const GLenum error = driver();                                                    \
        if (error) {                                                                      \
            ++thread->calls;                                                              \
            thread->pending.count = 0;                                                    \
            thread->pending.Add(error);                                                   \
            KeepPendingMessage(thread);                                                   \
            ReportErrors(thread, ErrorsRead::PendingBefore, "glGetError", {});            \
            thread->held.count = 0;                                                       \
        }                                                                                 \
        return error;                                                                     \
    }
// glDisable: checked as any call; before it turns the driver's debug output
// off, the mode stops relying on it under this context.
#define HAND_WRAPPED_glDisable(index, captures)                                                    \
    void APIENTRY Checked_glDisable(GLenum cap) {                                                  \
        NoteDisable(cap);                                                                          \
        ThreadCheck* const thread = BeginCheckedCall();                                            \
        Opengl32<void(APIENTRY*)(GLenum)>(index)(cap);                                             \
        if (thread && EndCheckedCall(thread)) ReportCall(thread, "glDisable", {CHECK_VALUES captures}); \
    }
// Picks the hand-written body by pasting the entry's name, so a HAND_WRAPPED_ENTRY in the list
// needs a HAND_WRAPPED_ macro of that name above or the build fails.
#define HAND_WRAPPED_ENTRY(name, index, captures) HAND_WRAPPED_##name(index, captures)
#include "generated/checking/opengl32_entries.inc"
#undef OPENGL32_ENTRY
#undef OPENGL32_VOID_ENTRY
#undef HAND_WRAPPED_ENTRY

// Index for index the counterpart of Opengl32Addresses: PatchModule finds an import's address
// there and takes the replacement from here.
const DriverProc Opengl32Wrappers[Opengl32Count] = {
#define OPENGL32_ENTRY(result, name, ...) reinterpret_cast<DriverProc>(&Checked_##name),
#define OPENGL32_VOID_ENTRY(result, name, ...) reinterpret_cast<DriverProc>(&Checked_##name),
#define HAND_WRAPPED_ENTRY(name, ...) reinterpret_cast<DriverProc>(&Checked_##name),
#include "generated/checking/opengl32_entries.inc"
#undef OPENGL32_ENTRY
#undef OPENGL32_VOID_ENTRY
#undef HAND_WRAPPED_ENTRY
};

// wglGetProcAddress, as the calling modules import it: a function of the
// table whose slot the pass filled with the driver's answer is answered by
// its checking wrapper, and glDebugMessageCallback by the mode's own, which
// keeps the program's callback where the mode watches the context.
PROC(WINAPI* DriverWglGetProcAddress)(LPCSTR) = nullptr;
// The driver's answers for the two spellings are kept apart, so each wrapper forwards to the
// function the program asked for under that name. A later fetch overwrites an earlier one.
DriverProc FetchedMessageCallback = nullptr;
DriverProc FetchedMessageCallbackArb = nullptr;

// The signature must stay that of glDebugMessageCallback, since the program calls this through the
// pointer it was given for that name.
void APIENTRY CheckedMessageCallback(MessageCallbackFn callback, const void* user) {
    // True means the callback was taken over: setting it in the driver as well would displace the
    // mode's own callback and end the watching.
    if (KeepProgramsMessageCallback(callback, user)) return;
    if (FetchedMessageCallback) reinterpret_cast<void(APIENTRY*)(MessageCallbackFn, const void*)>(FetchedMessageCallback)(callback, user);
}

// The same for the ARB spelling, forwarding to its own fetched pointer.
void APIENTRY CheckedMessageCallbackArb(MessageCallbackFn callback, const void* user) {
    if (KeepProgramsMessageCallback(callback, user)) return;
    if (FetchedMessageCallbackArb) {
        reinterpret_cast<void(APIENTRY*)(MessageCallbackFn, const void*)>(FetchedMessageCallbackArb)(callback, user);
    }
}

// Exact comparison, case included. Stopping at the first difference or at the end of `a`, it is
// true only if both strings end together, so "glDebugMessageCallback" does not match
// "glDebugMessageCallbackARB".
bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

// The driver is asked first, so a function it does not offer stays unavailable to the program and
// no wrapper ever stands in for a missing one.
PROC WINAPI CheckedWglGetProcAddress(LPCSTR name) {
    const PROC found = DriverWglGetProcAddress(name);
    const auto value = reinterpret_cast<std::uintptr_t>(found);
    // Some drivers answer a failure with 1, 2, 3 or -1 instead of null. Adding 1 folds all of
    // these into one unsigned test: -1 becomes 0, null becomes 1 and 3 becomes 4, while a real
    // address stays above.
    if (!name || value + 1 <= 4) return found;
    const auto driver = reinterpret_cast<DriverProc>(found);
    if (SameName(name, "glDebugMessageCallback")) {
        // Stored before the wrapper is handed out, as the wrapper forwards through it.
        FetchedMessageCallback = driver;
        return reinterpret_cast<PROC>(reinterpret_cast<void*>(&CheckedMessageCallback));
    }
    if (SameName(name, "glDebugMessageCallbackARB")) {
        FetchedMessageCallbackArb = driver;
        return reinterpret_cast<PROC>(reinterpret_cast<void*>(&CheckedMessageCallbackArb));
    }
    // Any other name gets its table wrapper if it has one, or the driver's own pointer back.
    return reinterpret_cast<PROC>(CheckedStandInFor(name, driver));
}

// Every import address the mode changed, to put back at FreeLibrary.
struct PatchedImport {
    // Slot in a module's import address table. Atomic because other threads may be calling through
    // it while it is changed.
    std::atomic<DriverProc>* place;
    DriverProc original;
};
// Fixed room, so that recording a change cannot fail half way; once it is full, further imports
// are left as they are.
PatchedImport Patched[8192];
unsigned PatchedCount = 0;
// Guards Patched, PatchedCount and LoadedModules. The wrappers do not take it.
SRWLOCK PatchLock = SRWLOCK_INIT;

HMODULE Opengl32Module = nullptr;

// Setting bit 0x20 folds ASCII capitals to small letters, 'O' (0x4F) to 'o' (0x6F), and leaves
// digits and the dot unchanged, so "OPENGL32.dll" matches "opengl32.dll".
bool SameNameIgnoringCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if ((*a | 0x20) != (*b | 0x20)) return false;
    }
    return *a == *b;
}

// Finds the module from an address inside it, which works whatever the library's file is called.
// The reference count stays unchanged, so asking does not keep the library loaded.
HMODULE OwnModule() {
    HMODULE own = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&OwnModule), &own);
    return own;
}

// Windows' own modules (in the system folder) and other builds of this
// library keep their imports.
bool KeepsItsImports(HMODULE module, const char* system_folder, std::size_t system_length) {
    if (module == Opengl32Module || module == OwnModule()) return true;
    // An export of this name is taken as the mark of another build of the library.
    if (GetProcAddress(module, "glGetErrorX")) return true;
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(module, path, sizeof path);
    // Zero is a failure and a full buffer a cut-off path. Where the module lies is then unknown,
    // and it is left alone.
    if (length == 0 || length >= sizeof path) return true;
    if (system_length && length > system_length) {
        // The character after the folder must be a separator. For "C:\Windows\System32", 19
        // characters long, path[19] is tested, so a folder "C:\Windows\System32x" does not count
        // as inside.
        bool inside = path[system_length] == '\\' || path[system_length] == '/';
        for (std::size_t i = 0; inside && i < system_length; ++i) {
            if ((path[i] | 0x20) != (system_folder[i] | 0x20)) inside = false;
        }
        if (inside) return true;
    }
    return false;
}

// Walks the headers of the loaded image; a module handle is its load address, and the offsets in
// the headers count from there.
void PatchModule(HMODULE module) {
    const auto base = reinterpret_cast<const std::uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!directory.VirtualAddress || !directory.Size) return;
    // The descriptor list has no count; one with a zero Name ends it.
    for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         import->Name; ++import) {
        if (!SameNameIgnoringCase(reinterpret_cast<const char*>(base + import->Name), "opengl32.dll")) continue;
        // FirstThunk leads to the import address table, where the loader has already put resolved
        // addresses; a null entry ends it.
        auto* place = reinterpret_cast<std::atomic<DriverProc>*>(const_cast<std::uint8_t*>(base) + import->FirstThunk);
        for (; place->load(std::memory_order_relaxed); ++place) {
            // Imports are matched by the address they hold, not by name, so those made by ordinal
            // are found too. A slot that already holds a wrapper matches nothing, so a second pass
            // cannot record a wrapper as the original.
            const DriverProc held = place->load(std::memory_order_relaxed);
            DriverProc wrapper = nullptr;
            // wglGetProcAddress is not looked up in Opengl32Addresses but kept in its own pointer,
            // hence the separate test.
            if (held == reinterpret_cast<DriverProc>(DriverWglGetProcAddress)) {
                wrapper = reinterpret_cast<DriverProc>(&CheckedWglGetProcAddress);
            }
            for (unsigned index = 0; !wrapper && index < Opengl32Count; ++index) {
                if (held == Opengl32Addresses[index]) wrapper = Opengl32Wrappers[index];
            }
            // Without room to record the original, the import stays unchanged, because it could
            // not be put back.
            if (!wrapper || PatchedCount == sizeof Patched / sizeof Patched[0]) continue;
            DWORD protection = 0;
            // Import tables are commonly read-only once loaded. The slot is made writable for the
            // one store, and the protection it had is set again afterwards.
            if (!VirtualProtect(place, sizeof *place, PAGE_READWRITE, &protection)) continue;
            place->store(wrapper, std::memory_order_release);
            DWORD ignored = 0;
            VirtualProtect(place, sizeof *place, protection, &ignored);
            // Only a slot that was really changed is recorded, with the address it held before.
            Patched[PatchedCount++] = {place, held};
        }
    }
}

}  // namespace

// Must succeed before PatchImportTables runs: the wrappers call through these addresses without
// testing them. It fails if opengl32.dll is not loaded in the process or lacks any listed
// function; what was stored until then stays.
bool FindOpengl32Functions(CheckingDriver& driver) {
    Opengl32Module = GetModuleHandleA("opengl32.dll");
    if (!Opengl32Module) return false;
    for (unsigned index = 0; index < Opengl32Count; ++index) {
        Opengl32Addresses[index] = reinterpret_cast<DriverProc>(GetProcAddress(Opengl32Module, Opengl32Names[index]));
        if (!Opengl32Addresses[index]) return false;
    }
    // These are the DLL's own functions, so the mode's calls through them do not pass through the
    // wrappers and are not checked themselves.
    driver.get_error = Opengl32<GLenum(APIENTRY*)()>(Opengl32_glGetError);
    driver.get_string = Opengl32<const GLubyte*(APIENTRY*)(GLenum)>(Opengl32_glGetString);
    driver.get_integer = Opengl32<void(APIENTRY*)(GLenum, GLint*)>(Opengl32_glGetIntegerv);
    driver.is_enabled = Opengl32<GLboolean(APIENTRY*)(GLenum)>(Opengl32_glIsEnabled);
    driver.enable = Opengl32<void(APIENTRY*)(GLenum)>(Opengl32_glEnable);
    driver.get_pointer = Opengl32<void(APIENTRY*)(GLenum, void**)>(Opengl32_glGetPointerv);
    DriverWglGetProcAddress = reinterpret_cast<PROC(WINAPI*)(LPCSTR)>(
        reinterpret_cast<void*>(GetProcAddress(Opengl32Module, "wglGetProcAddress")));
    if (!DriverWglGetProcAddress) return false;
    driver.current_context =
        reinterpret_cast<HGLRC(WINAPI*)()>(reinterpret_cast<void*>(GetProcAddress(Opengl32Module, "wglGetCurrentContext")));
    return driver.current_context != nullptr;
}

// Kept off the stack, as every frame of the mode stays within a page.
static HMODULE LoadedModules[1024];

// Covers the modules loaded at this moment; each call takes a fresh list.
void PatchImportTables() {
    char system_folder[MAX_PATH];
    UINT system_length = GetSystemDirectoryA(system_folder, sizeof system_folder);
    // When the buffer is too small the call returns the size it needs, not a length. Zero makes
    // KeepsItsImports skip its folder test.
    if (system_length >= sizeof system_folder) system_length = 0;
    AcquireSRWLockExclusive(&PatchLock);
    HMODULE* const modules = LoadedModules;
    DWORD needed = 0;
    // `needed` receives the bytes for all modules, even when the array holds fewer.
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof LoadedModules, &needed)) {
        ReleaseSRWLockExclusive(&PatchLock);
        return;
    }
    // Turns bytes into handles and stays within the array: with 8-byte handles, 9600 bytes are
    // 1200 modules, of which the first 1024 are looked at.
    const DWORD count = needed / sizeof modules[0] < 1024 ? needed / sizeof modules[0] : 1024;
    for (DWORD i = 0; i < count; ++i) {
        if (!KeepsItsImports(modules[i], system_folder, system_length)) PatchModule(modules[i]);
    }
    ReleaseSRWLockExclusive(&PatchLock);
}

// Goes by the record alone, newest first, without walking the modules again. When it is done the
// record is empty, so a second call changes nothing and a later patching starts afresh.
void UnpatchImportTables() {
    AcquireSRWLockExclusive(&PatchLock);
    while (PatchedCount) {
        // The count drops before the slot is touched, so the loop ends even if a slot has to be
        // skipped. The entry itself stays readable, as PatchLock keeps others from reusing it.
        const PatchedImport& patched = Patched[--PatchedCount];
        DWORD protection = 0;
        // Fails where the slot's memory is no longer mapped, for instance after its module was
        // unloaded; that entry is dropped.
        if (!VirtualProtect(patched.place, sizeof *patched.place, PAGE_READWRITE, &protection)) continue;
        patched.place->store(patched.original, std::memory_order_release);
        DWORD ignored = 0;
        VirtualProtect(patched.place, sizeof *patched.place, protection, &ignored);
    }
    ReleaseSRWLockExclusive(&PatchLock);
}

