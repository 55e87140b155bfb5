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
  refusals  what a program must change fails to compile rather than compile
            into something else: a flag assigned, a flag's address taken.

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
    return GLAD_GL_VERSION_3_3 + GLAD_GL_ARB_debug_output + GLAD_GL_KHR_debug;
}
"""

REFUSED = {
    "a version flag assigned": "#include <glad/gl.h>\nvoid probe(void) { GLAD_GL_VERSION_3_3 = 1; }\n",
    "an extension flag's address taken": "#include <glad/gl.h>\nint *probe(void) { return &GLAD_GL_KHR_debug; }\n",
    "a WGL flag assigned": "#include <glad/wgl.h>\nvoid probe(void) { GLAD_WGL_ARB_pixel_format = 0; }\n",
    "a glad 1 version assigned": "#include <glad/glad.h>\nvoid probe(void) { GLVersion.major = 3; }\n",
}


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
        for label, source in REFUSED.items():
            done = compiler.run(source, opts.work, "-fsyntax-only")
            errors = [line for line in done.stdout.splitlines() if re.search(r"\berror\b", line)]
            if done.returncode == 0 or not errors:
                faults.append("%s: %s compiles:\n%s" % (compiler.label, label, done.stdout))
            else:
                print("refusals: %s: %s: %s" % (compiler.label, label, errors[0].split("error: ", 1)[-1]))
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
    ap.add_argument("check", choices=("uses", "refusals"))
    opts = ap.parse_args()
    opts.work = os.path.join(os.path.abspath(opts.work), opts.check)
    os.makedirs(opts.work, exist_ok=True)
    faults = {"uses": check_uses, "refusals": check_refusals}[opts.check](opts)
    for fault in faults:
        print("FAIL %s: %s" % (opts.check, fault))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
