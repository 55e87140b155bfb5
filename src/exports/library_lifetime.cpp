/*
 * Runs the library's setup and teardown, with the query lock loaded first and unloaded last.
 */
#include "platform/library_lifetime.h"

#include "checking/checking.h"
#include "query/query.h"
#include "query/query_lock.h"
#include "table/diagnostic_stubs.h"

void OnLibraryLoad() noexcept {
    QueryLock::Load();
    // When switched on, this overwrites every slot, so it must precede any pass.
    EnableEmptySlotDiagnosticsIfAsked();
    EnableCheckingIfAsked();
}

void OnLibraryUnload() noexcept {
    ReleaseChecking();
    ReleaseQueryState();
    QueryLock::Unload();
}

void OnThreadExit() noexcept { ForgetThreadCheck(); }
