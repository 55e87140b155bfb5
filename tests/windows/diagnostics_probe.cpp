// Loads the library named on its command line, calls functions whose slots
// are empty before and after a query, and says what it did on standard
// output; the library, with BRISEL_DEBUG set, writes its own lines to
// standard error.
//
//   brisel_diagnostics_probe Brisel.dll|Brisel46.dll
#include <cstdio>
#include <cstring>

#include "gl_window.h"

#include <GL/gl.h>

namespace {

using QueryFn = bool(__cdecl*)(const char*);
using CreateProgramFn = GLuint(APIENTRY*)();
using DepthBoundsFn = void(APIENTRY*)(GLclampd, GLclampd);
using StringMarkerFn = void(APIENTRY*)(GLsizei, const void*);

template <class F>
F Export(HMODULE library, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

void Say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const HMODULE library = LoadLibraryA(argv[1]);
    if (!library) return 3;
    const auto query = Export<QueryFn>(library, "glExtensionSupported");
    const auto create_program = Export<CreateProgramFn>(library, "glCreateProgram");
    const auto depth_bounds = Export<DepthBoundsFn>(library, "glDepthBoundsEXT");
    const auto string_marker = Export<StringMarkerFn>(library, "glStringMarkerGREMEDY");
    if (!query || !create_program || !depth_bounds || !string_marker) return 4;

    // Before any query, twice.
    if (create_program() != 0 || create_program() != 0) return 5;
    Say("probe: called glCreateProgram twice before a query\n");

    GlWindow window;
    if (!window.ok()) return 6;
    query("GL_ARB_multitexture");
    if (create_program() == 0) return 7;
    Say("probe: glCreateProgram forwarded after the query\n");

    // Mesa lacks both; Brisel46's legacy context does not list
    // GL_EXT_depth_bounds_test, so it never asks for glDepthBoundsEXT.
    depth_bounds(0.25, 0.75);
    string_marker(0, nullptr);
    string_marker(0, nullptr);
    Say("probe: called glDepthBoundsEXT once and glStringMarkerGREMEDY twice after the query\n");
    return 0;
}
