// The driver's own strings, handed back unchanged; they run no lookup pass.
#include "brisel.h"
#include "platform/driver.h"

extern "C" BRISEL_API const char* BRISEL_CALL glVersion(void) { return DriverString(GL_VERSION); }
extern "C" BRISEL_API const char* BRISEL_CALL glVendor(void) { return DriverString(GL_VENDOR); }
extern "C" BRISEL_API const char* BRISEL_CALL glRenderer(void) { return DriverString(GL_RENDERER); }
