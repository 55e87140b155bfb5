#pragma once
// The complete library's pass: only what the current context offers.

#include "query/context_lists.h"

// The empty entries the current context, of `kind`, offers (context_offers.h),
// the last of them the driver does not give reported. It reads the context's
// lists through the table: wglGetExtensionsStringARB (or its EXT form) and,
// where the GL list is gone, glGetStringi are asked for first.
void ResolveOfferedEntryPoints(const ContextKind& kind);
