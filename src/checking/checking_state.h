#pragma once
// What the parts of the checking mode share: opengl32.dll's functions as the
// mode calls them itself, found when the mode is switched on.

#include "driver/driver.h"

#ifdef _WIN32
struct CheckingDriver {
    GLenum(APIENTRY* get_error)();
    const GLubyte*(APIENTRY* get_string)(GLenum);
    void(APIENTRY* get_integer)(GLenum, GLint*);
    GLboolean(APIENTRY* is_enabled)(GLenum);
    void(APIENTRY* enable)(GLenum);
    HGLRC(WINAPI* current_context)();
};

// The core's part of switching on and off (checked_call.cpp).
bool EnableCheckingCore(const CheckingDriver& driver, bool break_on_error);
void ReleaseCheckingCore();

// The calling modules' import tables (opengl32_wrappers.cpp): their imports
// of opengl32.dll's own functions lead to the mode's wrappers, or back.
// Returns false where opengl32.dll lacks one of the functions the mode calls.
bool FindOpengl32Functions(CheckingDriver& driver);
void PatchImportTables();
void UnpatchImportTables();
#endif
