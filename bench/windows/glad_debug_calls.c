/* glad 2's --debug loader, generated at build time, in a file of its own: its
 * gl.h defines every GL name as a macro, so it cannot meet brisel46.h. The
 * benchmark calls through the same pointers a glad program calls through. */
#include <windows.h>

#include <glad/gl.h>

#include "glad_debug_calls.h"

/* wglGetProcAddress, or opengl32.dll's own export for OpenGL 1.0 and 1.1:
 * both fetched by name, as the checking mode leads this program's imports of
 * opengl32.dll to its own wrappers. */
static GLADapiproc Load(const char* name)
{
    HMODULE opengl32 = GetModuleHandleA("opengl32.dll");
    PROC(WINAPI* get_proc_address)(LPCSTR) = (PROC(WINAPI*)(LPCSTR))(void*)GetProcAddress(opengl32, "wglGetProcAddress");
    PROC address = get_proc_address(name);
    if (!address || (INT_PTR)address == 1 || (INT_PTR)address == 2 || (INT_PTR)address == 3 || (INT_PTR)address == -1)
        address = GetProcAddress(opengl32, name);
    return (GLADapiproc)address;
}

int GladDebugLoad(struct GladDebugCalls* calls)
{
    if (!gladLoadGL(Load)) return 0;
    calls->bind_vertex_array = (void(APIENTRY*)(unsigned))glBindVertexArray;
    calls->uniform1f = (void(APIENTRY*)(int, float))glUniform1f;
    return calls->bind_vertex_array && calls->uniform1f;
}

int GladDebugMakeScene(unsigned arrays[2], int* uniform)
{
    static const char* vertex =
        "#version 130\nuniform float scale;\nin vec4 position;\nvoid main() { gl_Position = position * scale; }\n";
    static const char* fragment = "#version 130\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
    GLuint program = glCreateProgram(), shaders[2];
    GLint linked = 0;
    int i;
    shaders[0] = glCreateShader(GL_VERTEX_SHADER);
    shaders[1] = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(shaders[0], 1, &vertex, NULL);
    glShaderSource(shaders[1], 1, &fragment, NULL);
    for (i = 0; i < 2; ++i) {
        glCompileShader(shaders[i]);
        glAttachShader(program, shaders[i]);
    }
    glBindAttribLocation(program, 0, "position");
    glLinkProgram(program);
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return 0;
    glUseProgram(program);
    glGenVertexArrays(2, arrays);
    *uniform = glGetUniformLocation(program, "scale");
    return *uniform >= 0;
}
