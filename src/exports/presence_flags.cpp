// Each presence flag is one fixed call of the extension query, sharing its
// cache entry with a direct query of the same name.
#include "brisel.h"

#define PRESENCE_FLAG(extension) \
    extern "C" BRISEL_API bool BRISEL_CALL Has##extension(void) { return glExtensionSupported(#extension); }
#include "brisel_presence_flags.inc"
#undef PRESENCE_FLAG
