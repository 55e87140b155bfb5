#include "platform/library_lifetime.h"

#include "query/query.h"
#include "query/query_lock.h"
#include "table/diagnostic_stubs.h"

void OnLibraryLoad() noexcept {
    QueryLock::Load();
    EnableEmptySlotDiagnosticsIfAsked();
}

void OnLibraryUnload() noexcept {
    ReleaseQueryState();
    QueryLock::Unload();
}
