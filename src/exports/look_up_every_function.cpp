// The complete library's escape hatch: everything the driver gives, offered or not.
#include "platform/driver.h"  // first: the host has no windows.h for the header's WGL types
#include "brisel46.h"
#include "query/complete_policy.h"

extern "C" BRISEL_API unsigned BRISEL_CALL glLookUpEveryFunction(void) { return LookUpEveryFunction(); }
