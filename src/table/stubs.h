#pragma once
// The table's assembly, written once for each architecture; this is the one
// place that picks it.

#if defined(__i386__)
#  include "table/stubs_x86.h"
#elif defined(__x86_64__)
#  include "table/stubs_x86_64.h"
#else
#  error "the table's code is written for x86 and x86-64"
#endif
