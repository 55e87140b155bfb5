#pragma once
// What the current context offers of the complete table, by the registry:
// the functions of every OpenGL version up to the context's and of every GL
// and WGL extension it lists, less what a core profile no longer has. The
// pass asks the driver for these alone; a lookup that finds nothing costs
// far more than one that succeeds, and the others would find nothing.

#include "query/context_lists.h"
#include "table/table.h"

// The entries `kind` and `lists` offer. An OpenGL ES 2.0 or later context
// offers its ES versions' entries and its extensions'. A context whose
// version cannot be read as either (OpenGL ES 1.x, a text of another form)
// offers every entry: the registry's versions say nothing about it.
EntrySet OfferedEntries(const ContextKind& kind, const ContextLists& lists);
