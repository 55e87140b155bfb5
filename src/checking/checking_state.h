#pragma once
// What the parts of the checking mode share: opengl32.dll's functions as the
// mode calls them itself, found when the mode is switched on.

#include "platform/driver.h"

struct CheckingDriver {
    GLenum(APIENTRY* get_error)();
    const GLubyte*(APIENTRY* get_string)(GLenum);
    void(APIENTRY* get_integer)(GLenum, GLint*);
    GLboolean(APIENTRY* is_enabled)(GLenum);
    void(APIENTRY* enable)(GLenum);
    void(APIENTRY* get_pointer)(GLenum, void**);
    HGLRC(WINAPI* current_context)();
};

// The core's part of switching on and off (checked_call.cpp).
// `watch`: where a context offers debug output, errors are told by it.
bool EnableCheckingCore(const CheckingDriver& driver, bool break_on_error, bool watch);
void ReleaseCheckingCore();

// The calling modules' import tables (opengl32_wrappers.cpp): their imports
// of opengl32.dll's own functions lead to the mode's wrappers, or back.
// Returns false where opengl32.dll lacks one of the functions the mode calls.
bool FindOpengl32Functions(CheckingDriver& driver);
void PatchImportTables();
// The checking wrapper of the table's function `name`, where the pass filled
// its slot with `driver`; else `driver` (table_wrappers.cpp).
DriverProc CheckedStandInFor(const char* name, DriverProc driver);
void UnpatchImportTables();
