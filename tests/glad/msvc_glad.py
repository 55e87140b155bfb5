#!/usr/bin/env python3
"""Builds msvc_wgl_core.c, a glad program, as Visual Studio would against
Brisel46's glad headers and Brisel46.lib, and runs it under Wine.

    msvc_glad.py --arch x86|x64 --import-library Brisel46.lib --dll Brisel46.dll
                 --gl-h GL/gl.h --include DIR --khronos DIR --work DIR --objdump OBJDUMP
                 -- WINE_RUN [ARGS...]

As the package's MSVC-mode consumer is built (tests/package/msvc_consumer.py):
clang in MSVC mode over the stand-in windows.h and the platform's GL/gl.h,
lld-link with no C runtime, system import libraries from module definitions
written here. The program's imports from Brisel46.dll must be the functions
it calls, the load calls and the variables it reads.
"""

import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
PACKAGE = os.path.join(os.path.dirname(HERE), "package")
sys.path.insert(0, PACKAGE)
from msvc_consumer import (ARCHES, CLANG, LLD_LINK, imports_from, run, run_beside, sdk_folder,  # noqa: E402
                           system_import_library)

# What the program calls of the system, by DLL, with the 32-bit argument bytes.
SYSTEM_FUNCTIONS = {
    "kernel32": [("GetModuleHandleA", 4), ("GetStdHandle", 4), ("WriteFile", 20), ("ExitProcess", 4)],
    "user32": [("RegisterClassA", 4), ("CreateWindowExA", 48), ("DefWindowProcA", 16), ("GetDC", 4)],
    "gdi32": [("ChoosePixelFormat", 8), ("SetPixelFormat", 12)],
    "opengl32": [("wglCreateContext", 4), ("wglMakeCurrent", 8), ("wglGetProcAddress", 4), ("glEnable", 4),
                 ("glClearColor", 16), ("glClear", 4), ("glReadPixels", 28), ("glGetError", 0)],
}
# What it takes from Brisel46.dll: the glad headers' load calls, glad's
# variables it reads (data), and the functions it calls by name.
BRISEL46_IMPORTS = {"briselGladLoadGL", "briselGladLoadWGL", "GLAD_GL_KHR_debug", "GLAD_GL_VERSION_3_3",
                    "GLAD_WGL_ARB_create_context_profile", "wglCreateContextAttribsARB", "glDebugMessageCallback",
                    "glDebugMessageInsert"}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--arch", choices=sorted(ARCHES), required=True)
    ap.add_argument("--import-library", required=True)
    ap.add_argument("--dll", required=True)
    ap.add_argument("--gl-h", required=True, help="the platform's GL/gl.h")
    ap.add_argument("--include", required=True, help="the source tree's include folder")
    ap.add_argument("--khronos", required=True, help="a folder of GL/glext.h, GL/wglext.h and KHR/khrplatform.h")
    ap.add_argument("--work", required=True)
    ap.add_argument("--objdump", required=True)
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    opts = ap.parse_args(args[:split])
    wine_run = args[split + 1:]
    triple, machine, decorated = ARCHES[opts.arch]

    work = os.path.abspath(opts.work)
    sdk = sdk_folder(work, opts.gl_h)

    obj = os.path.join(work, "msvc_wgl_core.obj")
    includes = ["-I" + sdk, "-I" + os.path.join(opts.include, "brisel-glad"),
                "-I" + opts.include, "-I" + opts.khronos]
    run([CLANG, "--target=" + triple, "-O2", "-ffreestanding", "-Wall", "-Werror", *includes,
         "-c", os.path.join(HERE, "msvc_wgl_core.c"), "-o", obj])
    libraries = [system_import_library(work, dll, functions, decorated, machine)
                 for dll, functions in SYSTEM_FUNCTIONS.items()]
    exe = os.path.join(work, "msvc_wgl_core.exe")
    run([LLD_LINK, "/nologo", "/nodefaultlib", "/entry:program_entry", "/subsystem:console",
         "/out:" + exe, obj, opts.import_library, *libraries])

    imported = imports_from(opts.objdump, exe, "Brisel46.dll")
    if imported != BRISEL46_IMPORTS:
        sys.exit("msvc_glad: msvc_wgl_core.exe imports %s from Brisel46.dll, expected %s"
                 % (sorted(imported), sorted(BRISEL46_IMPORTS)))

    run_beside(opts.dll, exe, wine_run, "glad program: ok", "msvc_glad")
    print("msvc_glad: %s: linked with lld-link against %s, imports %s from Brisel46.dll"
          % (opts.arch, os.path.basename(opts.import_library), ", ".join(sorted(imported))))
    return 0


if __name__ == "__main__":
    sys.exit(main())
