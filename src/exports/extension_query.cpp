// The extension query and the last failure's text, as both libraries export them.
#include "brisel.h"
#include "query/error_text.h"
#include "query/query.h"

extern "C" BRISEL_API bool BRISEL_CALL glExtensionSupported(const char* name) { return QueryExtension(name); }

extern "C" BRISEL_API const char* BRISEL_CALL glGetErrorX(void) { return ErrorText(); }
