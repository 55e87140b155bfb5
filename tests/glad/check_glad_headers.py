#!/usr/bin/env python3
"""Compiles what glad programs write against Brisel46's glad headers, with the
toolchain's compilers and with clang in MSVC mode.

    check_glad_headers.py --include DIR --work DIR --cc CC --cxx CXX [--flag OPTION ...]
                          --msvc-target TRIPLE --gl-h GL/gl.h --khronos DIR CHECK

CHECK is one of
  uses      every load call, type and macro of glad/gl.h, glad/wgl.h and
            glad/glad.h, as glad programs use them, compiles without a warning
            in C90, C99, C++98 and C++17: GLFW's and SDL's loader functions
            pass without a cast, a GLAD_API_PTR debug callback is a GLDEBUGPROC;
  refusals  what a program must change fails to compile, naming it, rather
            than compile into something else: in C, a variable's address in a
            static initializer (the variables are Brisel46.dll's data); glad's
            function pointers (glad_glClear);
  windows   a table of programs over glad/gl.h, glad/glad.h and brisel46.h
            with BRISEL_NO_WINDOWS_H, with windows.h before, after or never:
            without it, none of windows.h comes in and the names it would
            take (near, far, ERROR, OPAQUE, DELETE, CreateWindow, interface,
            ...) are the program's; #if and #ifdef on a variable behave as
            with glad; PFNGLCLEARPROC and the other pointer types of OpenGL
            1.0 and 1.1 are there.

DIR is the source tree's include folder; the glad headers are in DIR/brisel-glad.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The header checks' compilers: the toolchain's, and clang in MSVC mode over
# stand-ins of the SDK's headers.
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "header"))
from check_header import Compiler, msvc_sdk, LANGUAGE_STANDARDS, C90_BOOL  # noqa: E402

GLAD2 = """#include <glad/gl.h>
#include <glad/wgl.h>

/* The loaders' own types: GLFW's glfwGetProcAddress, SDL's SDL_GL_GetProcAddress. */
typedef void (*GLFWglproc)(void);
GLFWglproc glfwGetProcAddress(const char *procname);
void *SDL_GL_GetProcAddress(const char *proc);

static GLADapiproc user_loader(void *user, const char *name)
{
    (void)user;
    return glfwGetProcAddress(name);
}

static void GLAD_API_PTR on_message(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar *message, const void *user)
{
    (void)source; (void)type; (void)id; (void)severity; (void)length; (void)message; (void)user;
}

static GLADprecallback pre_callback;
static GLADpostcallback post_callback;

int probe(HDC dc)
{
    int version = gladLoadGL(glfwGetProcAddress);
    GLADloadfunc load = glfwGetProcAddress;
    GLADuserptrloadfunc user_load = user_loader;
    int sum = 0;
    version = gladLoadGL((GLADloadfunc) SDL_GL_GetProcAddress) + gladLoadGL(load);
    version += gladLoadGLUserPtr(user_load, (void *)0) + gladLoaderLoadGL();
    sum += gladLoadWGL(dc, (GLADloadfunc) wglGetProcAddress) + gladLoadWGLUserPtr(dc, user_load, (void *)0);
    sum += gladLoaderLoadWGL(dc);
    if (version < GLAD_MAKE_VERSION(3, 3) || GLAD_VERSION_MAJOR(version) < 3 || GLAD_VERSION_MINOR(version) > 9)
        return 0;
    if (GLAD_GL_VERSION_1_0 && GLAD_GL_VERSION_3_3 && GLAD_GL_VERSION_4_6 && GLAD_GL_KHR_debug)
        glDebugMessageCallback(on_message, (const void *)0);
    if (GLAD_GL_ARB_debug_output) glDebugMessageCallbackARB(on_message, (const void *)0);
    sum += GLAD_WGL_VERSION_1_0 + GLAD_WGL_ARB_create_context + GLAD_WGL_EXT_swap_control + GLAD_PLATFORM_WIN32;
    /* Variables, as glad's: assigned, their address taken. */
    GLAD_GL_VERSION_3_3 = 1;
    GLAD_WGL_ARB_pixel_format = 0;
    sum += *&GLAD_GL_KHR_debug;
    gladLoaderResetWGL();
    gladLoaderUnloadGL();
    return sum + (pre_callback != 0) + (post_callback != 0);
}
"""

GLAD1 = """#include <glad/glad.h>

void *SDL_GL_GetProcAddress(const char *proc);

int probe(void)
{
    if (!gladLoadGLLoader((GLADloadproc) SDL_GL_GetProcAddress) || !gladLoadGL()) return 0;
    if (GLVersion.major < 3 || (GLVersion.major == 3 && GLVersion.minor < 3)) return 0;
    GLVersion.major = 3;
    GLAD_GL_KHR_debug = 0;
    return GLAD_GL_VERSION_3_3 + GLAD_GL_ARB_debug_output + *&GLAD_GL_KHR_debug + (&GLVersion)->minor;
}
"""

# (what, languages it is refused in, source, the name the error must give)
REFUSED = [
    ("a variable's address in a static initializer", ("c",),
     "#include <glad/gl.h>\nstatic int *flag = &GLAD_GL_KHR_debug;\nint probe(void) { return *flag; }\n",
     "GLAD_GL_KHR_debug"),
    ("glad 1's version's address in a static initializer", ("c",),
     "#include <glad/glad.h>\nstatic int *major = &GLVersion.major;\nint probe(void) { return *major; }\n",
     "GLVersion"),
    ("glad's function pointer", ("c", "c++"),
     "#include <glad/gl.h>\nvoid probe(void) { glad_glClear(GL_COLOR_BUFFER_BIT); }\n", "glad_glClear"),
]

# The table of the windows check: each header as a program includes it...
WINDOWS_HEADERS = {
    "glad/gl.h": "#include <glad/gl.h>\n",
    "glad/glad.h": "#include <glad/glad.h>\n",
    "brisel46.h": "#define BRISEL_NO_WINDOWS_H\n#include <brisel46.h>\n",
}
# ... with windows.h before it, after it or nowhere.
WINDOWS_PLACES = ("before", "after", "never")
# The names windows.h makes macros or types, which a glad program may use.
WINDOWS_NAMES = """float near, far;
enum level { DEBUG, INFO, ERROR };
enum blend { OPAQUE, TRANSPARENT };
int IN, OUT, DELETE;
void CreateWindow(void);
void CreateWindow(void) {}
struct with_interface { int interface; };
typedef int BOOL;
"""
GLAD_VARIABLES_ARE_NOT_MACROS = """#if GLAD_GL_VERSION_3_3
#  error "#if GLAD_GL_VERSION_3_3 is not 0"
#endif
#ifdef GLAD_GL_VERSION_3_3
#  error "GLAD_GL_VERSION_3_3 is a macro"
#endif
#ifdef GLAD_GL_KHR_debug
#  error "GLAD_GL_KHR_debug is a macro"
#endif
"""
NO_WINDOWS_H = """#if defined(_WINDOWS_) || defined(_INC_WINDOWS) || defined(WINGDIAPI) || defined(near) || defined(ERROR)
#  error "windows.h came in"
#endif
"""
# OpenGL 1.0 and 1.1 through their pointer types, a later function through its own.
POINTER_TYPES = """int probe(void)
{
    PFNGLCLEARPROC clear = glClear;
    PFNGLGETSTRINGPROC get_string = glGetString;
    PFNGLCREATESHADERPROC create_shader = glCreateShader;
    clear(GL_COLOR_BUFFER_BIT);
    return get_string(GL_VERSION) != 0 && create_shader(GL_VERTEX_SHADER) != 0;
}
"""
LATER_POINTER_TYPE = """int probe(void)
{
    PFNGLCREATESHADERPROC create_shader = glCreateShader;
    glClear(GL_COLOR_BUFFER_BIT);
    return create_shader(GL_VERTEX_SHADER) != 0;
}
"""


def windows_program(header, place):
    """The program of one row of the windows check."""
    parts = ["#include <windows.h>\n" if place == "before" else "", WINDOWS_HEADERS[header],
             "#include <windows.h>\n" if place == "after" else ""]
    if place == "never":
        parts += [NO_WINDOWS_H, WINDOWS_NAMES]
    if header.startswith("glad/"):
        parts += [GLAD_VARIABLES_ARE_NOT_MACROS, POINTER_TYPES]
    else:
        parts.append(LATER_POINTER_TYPE)
    if place == "before":
        # windows.h first: the WGL functions are declared too.
        parts.append("HGLRC probe_wgl(HDC dc) { return wglCreateContextAttribsARB(dc, (HGLRC)0, (const int *)0); }\n")
    return "".join(parts)


def compilers(opts):
    includes = ["-I" + os.path.join(opts.include, "brisel-glad"), "-I" + opts.include]
    sdk = msvc_sdk(opts, full_windows=True)
    # System headers, as the SDK's and the toolchain's are: the warnings are
    # those of the headers under test.
    msvc = [CLANG_MSVC, "--target=" + opts.msvc_target, "-isystem" + sdk, *includes, "-isystem" + opts.khronos]
    return [
        Compiler("toolchain C", [opts.cc, *opts.flag, *includes], "c"),
        Compiler("toolchain C++", [opts.cxx, *opts.flag, *includes], "c++"),
        Compiler("MSVC-mode C", [*msvc, "-x", "c"], "c"),
        Compiler("MSVC-mode C++", [*msvc, "-x", "c++"], "c++"),
    ]


CLANG_MSVC = "clang-15"


def check_uses(opts):
    faults = []
    for compiler in compilers(opts):
        for label, source in (("glad 2", GLAD2), ("glad 1", GLAD1)):
            for standard in LANGUAGE_STANDARDS[compiler.language]:
                clang = "clang" in os.path.basename(compiler.command[0])
                extra = C90_BOOL if standard == "-std=c89" and clang else []
                done = compiler.run(source, opts.work, standard, "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                                    *extra, "-fsyntax-only")
                if done.returncode != 0 or done.stdout.strip():
                    faults.append("%s, %s: %s does not compile cleanly:\n%s"
                                  % (compiler.label, standard, label, done.stdout[-3000:]))
                else:
                    print("uses: %s, %s: %s compiles cleanly" % (compiler.label, standard, label))
    return faults


def check_refusals(opts):
    faults = []
    for compiler in compilers(opts):
        for label, languages, source, name in REFUSED:
            if compiler.language not in languages:
                continue
            done = compiler.run(source, opts.work, "-fsyntax-only")
            errors = [line for line in done.stdout.splitlines() if re.search(r"\berror\b", line)]
            if done.returncode == 0 or not errors:
                faults.append("%s: %s compiles:\n%s" % (compiler.label, label, done.stdout))
            # The error, or the source line the compiler quotes under it.
            elif name not in done.stdout:
                faults.append("%s: %s: no error names %s:\n%s" % (compiler.label, label, name, done.stdout))
            else:
                print("refusals: %s: %s: %s" % (compiler.label, label, errors[0].split("error: ", 1)[-1]))
    return faults


def check_windows(opts):
    faults = []
    for compiler in compilers(opts):
        standard = LANGUAGE_STANDARDS[compiler.language][-1]
        for header in WINDOWS_HEADERS:
            for place in WINDOWS_PLACES:
                done = compiler.run(windows_program(header, place), opts.work, standard, "-pedantic-errors",
                                    "-Wall", "-Wextra", "-Werror", "-fsyntax-only")
                if done.returncode != 0 or done.stdout.strip():
                    faults.append("%s: %s, windows.h %s: does not compile cleanly:\n%s"
                                  % (compiler.label, header, place, done.stdout[-3000:]))
                else:
                    print("windows: %s: %s, windows.h %s: compiles cleanly" % (compiler.label, header, place))
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--include", required=True, help="the source tree's include folder")
    ap.add_argument("--work", required=True)
    ap.add_argument("--cc", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--flag", action="append", default=[], help="an option both compilers need")
    ap.add_argument("--msvc-target", required=True)
    ap.add_argument("--gl-h", required=True, help="the platform's GL/gl.h")
    ap.add_argument("--khronos", required=True, help="a folder of GL/glext.h, GL/wglext.h and KHR/khrplatform.h")
    ap.add_argument("check", choices=("uses", "refusals", "windows"))
    opts = ap.parse_args()
    opts.work = os.path.join(os.path.abspath(opts.work), opts.check)
    os.makedirs(opts.work, exist_ok=True)
    faults = {"uses": check_uses, "refusals": check_refusals, "windows": check_windows}[opts.check](opts)
    for fault in faults:
        print("FAIL %s: %s" % (opts.check, fault))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
