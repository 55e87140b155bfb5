// The checking wrappers of the library's table, one a GL function, generated
// from the registry's parameter types (checked_entries.inc). Each has the
// function's own prototype, so the compiler keeps the calling convention
// (stdcall on 32-bit Windows), calls the driver's address kept beside the
// slot with the arguments as passed, and returns its result.
#include "checking/checking.h"

#include "checking/checked_call.h"
#include "checking/checking_state.h"
#include "platform/debug_variable.h"
#include "table/table.h"
// The GL types of the prototypes, as the forwarders take them: the complete
// library's header declares every function either table holds.
#include "brisel46.h"

namespace {

#define CHECKED_ENTRY(result, name, params, args, index, captures)                                            \
    result APIENTRY Checked_##name params {                                                                   \
        const auto driver =                                                                                   \
            reinterpret_cast<result(APIENTRY*) params>(SlotDriverAddresses[index].load(std::memory_order_relaxed)); \
        ThreadCheck* const thread = BeginCheckedCall();                                                       \
        if (!thread) return driver args;                                                                      \
        const auto result_of_call = driver args;                                                                       \
        if (EndCheckedCall(thread)) ReportCall(thread, #name, {CHECK_VALUES captures});                       \
        return result_of_call;                                                                                       \
    }
#define CHECKED_VOID_ENTRY(result, name, params, args, index, captures)                                       \
    void APIENTRY Checked_##name params {                                                                     \
        const auto driver =                                                                                   \
            reinterpret_cast<void(APIENTRY*) params>(SlotDriverAddresses[index].load(std::memory_order_relaxed)); \
        ThreadCheck* const thread = BeginCheckedCall();                                                       \
        driver args;                                                                                          \
        if (thread && EndCheckedCall(thread)) ReportCall(thread, #name, {CHECK_VALUES captures});             \
    }
#define UNCHECKED_ENTRY(name, index)
// Where the mode watches the context, its own debug callback stays and the
// program's is the one it calls.
#define MESSAGE_CALLBACK_ENTRY(name, index)                                                                    \
    void APIENTRY Checked_##name(GLDEBUGPROC callback, const void* user) {                                     \
        if (KeepProgramsMessageCallback(reinterpret_cast<MessageCallbackFn>(callback), user)) return;                                               \
        reinterpret_cast<void(APIENTRY*)(GLDEBUGPROC, const void*)>(                                           \
            SlotDriverAddresses[index].load(std::memory_order_relaxed))(callback, user);                       \
    }
#include "checked_entries.inc"
#undef CHECKED_ENTRY
#undef CHECKED_VOID_ENTRY
#undef UNCHECKED_ENTRY
#undef MESSAGE_CALLBACK_ENTRY

// Null for the WGL functions, which raise no GL error: their slots hold the driver's address.
const DriverProc CheckedWrappers[EntryPointCount] = {
#define CHECKED_ENTRY(result, name, ...) reinterpret_cast<DriverProc>(&Checked_##name),
#define CHECKED_VOID_ENTRY(result, name, ...) reinterpret_cast<DriverProc>(&Checked_##name),
#define UNCHECKED_ENTRY(name, index) nullptr,
#define MESSAGE_CALLBACK_ENTRY(name, index) reinterpret_cast<DriverProc>(&Checked_##name),
#include "checked_entries.inc"
#undef CHECKED_ENTRY
#undef CHECKED_VOID_ENTRY
#undef UNCHECKED_ENTRY
#undef MESSAGE_CALLBACK_ENTRY
};

bool Enabled = false;
bool ModulesPatchedAtFirstFill = false;

// Runs in the pass, with the query lock held. The first slot filled means a
// context is current: modules loaded since the library are patched then.
DriverProc StandIn(unsigned entry, DriverProc driver) {
    if (!ModulesPatchedAtFirstFill) {
        ModulesPatchedAtFirstFill = true;
        PatchImportTables();
    }
    return CheckedWrappers[entry] ? CheckedWrappers[entry] : driver;
}

}  // namespace

DriverProc CheckedStandInFor(const char* name, DriverProc driver) {
    for (unsigned entry = 0; entry < EntryPointCount; ++entry) {
        const char* a = EntryPointNames[entry];
        const char* b = name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (*a != *b) continue;
        const bool filled = SlotDriverAddresses[entry].load(std::memory_order_acquire) == driver;
        return filled && CheckedWrappers[entry] ? CheckedWrappers[entry] : driver;
    }
    return driver;
}

void EnableCheckingIfAsked() {
    const DebugSwitches switches = ReadDebugSwitches();
    if (!switches.checking) return;
    CheckingDriver driver = {};
    if (!FindOpengl32Functions(driver) ||
        !EnableCheckingCore(driver, switches.break_on_error, !switches.errors_around_calls)) {
        return;
    }
    // The driver keeps the mode's debug callback in every context it
    // watched, current on any thread: the library stays loaded for good.
    HMODULE own = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                            reinterpret_cast<LPCSTR>(&EnableCheckingIfAsked), &own)) {
        return;
    }
    SetSlotStandIn(&StandIn);
    Enabled = true;
    PatchImportTables();
}

void ReleaseChecking() {
    if (!Enabled) return;
    UnpatchImportTables();
    ReleaseCheckingCore();
    Enabled = false;
}

bool CheckingEnabled() { return Enabled; }

