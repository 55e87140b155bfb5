#include "driver/driver.h"

DriverProc LookUpDriverProc(const char* name) {
    // Some Windows drivers answer 1, 2, 3 or -1 instead of null for a name
    // they do not offer; calling such a value crashes the application.
    const auto value = reinterpret_cast<std::intptr_t>(wglGetProcAddress(name));
    switch (value) {
    case 0: case 1: case 2: case 3: case -1:
        return nullptr;
    default:
        return reinterpret_cast<DriverProc>(value);
    }
}
