// A DLL that does no work, built like Brisel.dll (C++, the same flags, the
// C++ runtime linked in, opengl32 imported): what loading and unloading a
// DLL costs the process by itself, for the reload test to measure against.
#ifndef WIN32_LEAN_AND_MEAN
#  define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <GL/gl.h>

extern "C" __declspec(dllexport) bool glExtensionSupported(const char*) { return false; }

// Imports what Brisel.dll imports from the driver, so that both load the same.
extern "C" __declspec(dllexport) const GLubyte* ControlDriverString() { return glGetString(GL_VERSION); }
