/* glad 2's --debug loader, generated at build time, in a file of its own: its
 * gl.h defines every GL name as a macro, so it cannot meet brisel46.h. The
 * benchmark calls through the same pointers a glad program calls through. */
#include <windows.h>

#include <glad/gl.h>

#include "glad_debug_calls.h"

/* wglGetProcAddress, or opengl32.dll's own export for OpenGL 1.0 and 1.1. */
static GLADapiproc Load(const char* name)
{
    PROC address = wglGetProcAddress(name);
    if (!address || (INT_PTR)address == 1 || (INT_PTR)address == 2 || (INT_PTR)address == 3 || (INT_PTR)address == -1)
        address = GetProcAddress(GetModuleHandleA("opengl32.dll"), name);
    return (GLADapiproc)address;
}

int GladDebugLoad(struct GladDebugCalls* calls)
{
    if (!gladLoadGL(Load)) return 0;
    calls->bind_vertex_array = (void(APIENTRY*)(unsigned))glBindVertexArray;
    calls->uniform1f = (void(APIENTRY*)(int, float))glUniform1f;
    return calls->bind_vertex_array && calls->uniform1f;
}
