#include "platform/library_lifetime.h"

#include "query/query.h"
#include "table/diagnostic_stubs.h"

void OnLibraryLoad() noexcept { EnableEmptySlotDiagnosticsIfAsked(); }

void OnLibraryUnload() noexcept { ReleaseQueryState(); }
