#!/usr/bin/env python3
"""Builds consumer.c as a Visual Studio project would and runs it under Wine.

    msvc_consumer.py --arch x86|x64 [--library Brisel|Brisel46]
                     --import-library Brisel.lib --dll Brisel.dll
                     --gl-h GL/gl.h --include DIR [--include DIR ...]
                     --work DIR --objdump OBJDUMP -- WINE_RUN [ARGS...]

clang in MSVC mode compiles consumer.c against the library's header, brisel.h
or brisel46.h (the include directories, after a stand-in windows.h and the
platform's GL/gl.h; brisel46.h takes GL/wglext.h from them too), lld-link
links it against the library's .lib with its default /safeseh and no C
runtime, and the program runs with the DLL beside it. System import libraries
come from small module definitions written here: this machine has no Windows
SDK.
"""

import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The DLL checks' reading of a PE file's imports.
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "dll"))
from check_dll import PeFile  # noqa: E402

CLANG = "clang-15"
LLD_LINK = "lld-link-15"
LLVM_DLLTOOL = "llvm-dlltool-15"

ARCHES = {
    # target triple, llvm-dlltool machine, stdcall decoration
    "x86": ("i686-pc-windows-msvc", ["-m", "i386", "-k"], True),
    "x64": ("x86_64-pc-windows-msvc", ["-m", "i386:x86-64"], False),
}

# What the stand-in windows.h declares, by DLL, with the 32-bit argument bytes.
SYSTEM_FUNCTIONS = {
    "kernel32": [("GetModuleHandleA", 4), ("GetStdHandle", 4), ("WriteFile", 20), ("ExitProcess", 4)],
    "user32": [("RegisterClassA", 4), ("CreateWindowExA", 48), ("DefWindowProcA", 16), ("GetDC", 4)],
    "gdi32": [("ChoosePixelFormat", 8), ("SetPixelFormat", 12), ("DescribePixelFormat", 16)],
    "opengl32": [("wglCreateContext", 4), ("wglMakeCurrent", 8), ("glGetFloatv", 8), ("glGetIntegerv", 8)],
}

# The library's functions consumer.c calls, as the DLL exports them; with
# CONSUMER_BRISEL46 it goes on to a core-profile context.
CALLED = {"glCreateProgram", "glExtensionSupported", "HasGL_ARB_multitexture", "glBlendColor",
          "glVertexAttrib4d", "glGetVertexAttribdv", "glGetErrorX"}
LIBRARIES = {
    # compile definitions, what the program imports from the DLL
    "Brisel": ([], CALLED),
    "Brisel46": (["-DCONSUMER_BRISEL46"],
                 CALLED | {"wglCreateContextAttribsARB", "wglChoosePixelFormatARB", "glGetStringi",
                           "glGenVertexArrays", "glBindVertexArray", "glIsVertexArray", "glFenceSync",
                           "glClientWaitSync", "glDeleteSync", "glVersion"}),
}


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True, **kwargs)
    if done.returncode != 0:
        sys.exit("msvc_consumer: %s failed (%d):\n%s" % (" ".join(command), done.returncode, done.stdout))
    return done.stdout


def system_import_library(work, dll, functions, decorated, machine):
    """An import library of `dll` for `functions`: (name, 32-bit argument bytes) pairs."""
    def_path = os.path.join(work, dll + ".def")
    with open(def_path, "w") as f:
        f.write("LIBRARY %s.dll\nEXPORTS\n" % dll)
        for name, size in functions:
            f.write("    %s\n" % ("%s@%d" % (name, size) if decorated else name))
    library = os.path.join(work, dll + ".lib")
    run([LLVM_DLLTOOL, *machine, "-d", def_path, "-l", library])
    return library


def sdk_folder(work, gl_h):
    """A new work folder with the SDK part in sdk/: windows.h and GL/gl.h, as
    Visual Studio's include path has them."""
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(os.path.join(work, "sdk", "GL"))
    shutil.copy(os.path.join(HERE, "msvc", "windows.h"), os.path.join(work, "sdk"))
    shutil.copy(gl_h, os.path.join(work, "sdk", "GL", "gl.h"))
    return os.path.join(work, "sdk")


def run_beside(dll, exe, wine_run, ok_line, who):
    """Runs `exe` under Wine with `dll` beside it; exits unless it ends well
    and says `ok_line`."""
    shutil.copy(dll, os.path.dirname(exe))
    done = subprocess.run([*wine_run, exe], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    sys.stdout.write(done.stdout)
    if done.returncode != 0 or ok_line not in done.stdout:
        sys.exit("%s: %s failed (exit code %d)" % (who, os.path.basename(exe), done.returncode))


def imports_from(objdump, exe, dll):
    imports = {name.lower(): members for name, members in PeFile(objdump, exe).imports.items()}
    return set(m for m in imports.get(dll.lower(), []) if m)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--arch", choices=sorted(ARCHES), required=True)
    ap.add_argument("--library", choices=sorted(LIBRARIES), default="Brisel")
    ap.add_argument("--import-library", required=True)
    ap.add_argument("--dll", required=True)
    ap.add_argument("--gl-h", required=True, help="the platform's GL/gl.h")
    ap.add_argument("--include", action="append", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--objdump", required=True)
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    opts = ap.parse_args(args[:split])
    wine_run = args[split + 1:]
    triple, machine, decorated = ARCHES[opts.arch]
    definitions, called = LIBRARIES[opts.library]
    dll_name = opts.library + ".dll"

    work = os.path.abspath(opts.work)
    sdk = sdk_folder(work, opts.gl_h)

    obj = os.path.join(work, "consumer.obj")
    includes = ["-I" + sdk] + ["-I" + d for d in opts.include]
    run([CLANG, "--target=" + triple, "-O2", "-ffreestanding", "-Wall", "-Werror", "-DCONSUMER_OWN_ENTRY",
         *definitions, *includes, "-c", os.path.join(HERE, "consumer", "consumer.c"), "-o", obj])

    libraries = [system_import_library(work, dll, functions, decorated, machine)
                 for dll, functions in SYSTEM_FUNCTIONS.items()]
    exe = os.path.join(work, "consumer.exe")
    run([LLD_LINK, "/nologo", "/nodefaultlib", "/entry:consumer_entry", "/subsystem:console",
         "/out:" + exe, obj, opts.import_library, *libraries])

    imported = imports_from(opts.objdump, exe, dll_name)
    if imported != called:
        sys.exit("msvc_consumer: consumer.exe imports %s from %s, expected %s"
                 % (sorted(imported), dll_name, sorted(called)))

    run_beside(opts.dll, exe, wine_run, "consumer: ok", "msvc_consumer")
    print("msvc_consumer: %s: linked with lld-link against %s, imports %d names from %s by name"
          % (opts.arch, os.path.basename(opts.import_library), len(imported), dll_name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
