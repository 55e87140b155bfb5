#!/usr/bin/env python3
"""Checks brisel.h as callers compile it, with the toolchain's compilers and
with clang in MSVC mode.

    check_header.py --include DIR --gen GEN_DIR --objdump OBJDUMP --work DIR
                    --cc CC --cxx CXX [--flag OPTION ...] --msvc-target TRIPLE
                    --gl-h GL/gl.h --khronos DIR CHECK

CHECK is one of
  declarations  the preprocessed header declares every export of the DLL once,
                with dllimport, and no other function: glext.h declares none,
                and gl.h none of the table;
  refusals      a GL function outside the table fails to compile, with the
                compiler's message naming it; so does GL_GLEXT_PROTOTYPES;
                a pointer variable of the application's with a standard name
                compiles;
  calls         a caller's machine code reaches each export through the import
                address table (an indirect call through __imp_), never through
                an import thunk.

The expected names come from gen/entry_points.txt and gen/presence_flags.txt.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

CLANG = "clang-15"
HERE = os.path.dirname(os.path.abspath(__file__))
# The DLL checks read the export lists the same way.
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "dll"))
from check_dll import UTILITIES, expected_lists  # noqa: E402
STANDIN_WINDOWS_H = os.path.join(os.path.dirname(HERE), "package", "msvc", "windows.h")


class Compiler:
    def __init__(self, label, command, language):
        self.label, self.command, self.language = label, command, language

    def run(self, source_text, work, *flags, output=None):
        suffix = ".c" if self.language == "c" else ".cpp"
        path = os.path.join(work, "probe_%s%s" % (re.sub(r"\W+", "_", self.label), suffix))
        with open(path, "w") as f:
            f.write(source_text)
        args = [*self.command, *flags, path]
        args += ["-o", output] if output else []
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)


def compilers(opts):
    includes = ["-I" + opts.include]
    # clang in MSVC mode finds what Visual Studio's include path would hold:
    # windows.h and GL/gl.h from the SDK (stand-ins here), glext.h from Khronos.
    sdk = os.path.join(opts.work, "msvc-sdk")
    os.makedirs(os.path.join(sdk, "GL"), exist_ok=True)
    shutil.copy(STANDIN_WINDOWS_H, sdk)
    shutil.copy(opts.gl_h, os.path.join(sdk, "GL", "gl.h"))
    msvc = [CLANG, "--target=" + opts.msvc_target, "-I" + sdk, *includes, "-I" + opts.khronos]
    return [
        Compiler("toolchain C", [opts.cc, *opts.flag, *includes], "c"),
        Compiler("toolchain C++", [opts.cxx, *opts.flag, *includes], "c++"),
        Compiler("MSVC-mode C", [*msvc, "-x", "c"], "c"),
        Compiler("MSVC-mode C++", [*msvc, "-x", "c++"], "c++"),
    ]


def expected_exports(gen_dir):
    forwarders, flags = expected_lists(gen_dir)
    return forwarders, set(forwarders) | set(flags) | set(UTILITIES)


# --- declarations ----------------------------------------------------------

FUNCTION_NAME = re.compile(r"\b((?:gl|Has)[A-Z]\w*)\s*\(")


def declarations_by_header(preprocessed):
    """{header kind: [declaration text]}: brisel's headers, glext.h, gl.h."""
    texts = {"brisel": [], "glext": [], "gl": []}
    kind = None
    for line in preprocessed.splitlines():
        m = re.match(r'^# \d+ "(.*)"', line)
        if m:
            base = os.path.basename(m.group(1))
            kind = ("brisel" if base.startswith("brisel") else
                    "glext" if base == "glext.h" else "gl" if base == "gl.h" else None)
            continue
        if kind:
            texts[kind].append(line)
    return {k: [d.strip() for d in " ".join(v).split(";") if d.strip()] for k, v in texts.items()}


def check_declarations(opts, compilers_):
    forwarders, expected = expected_exports(opts.gen)
    faults = []
    for compiler in compilers_:
        done = compiler.run("#include <brisel.h>\n", opts.work, "-E")
        if done.returncode != 0:
            faults.append("%s: preprocessing brisel.h failed:\n%s" % (compiler.label, done.stdout[-2000:]))
            continue
        found = declarations_by_header(done.stdout)
        declared, without_dllimport = [], []
        for declaration in found["brisel"]:
            m = FUNCTION_NAME.search(declaration)
            if not m or declaration.startswith("typedef"):
                continue
            declared.append(m.group(1))
            if "dllimport" not in declaration[:m.start()]:
                without_dllimport.append(m.group(1))
        glext_functions = sorted({m.group(1) for d in found["glext"] if not d.startswith("typedef")
                                  for m in [FUNCTION_NAME.search(d)] if m})
        gl_functions = {m.group(1) for d in found["gl"] for m in [FUNCTION_NAME.search(d)] if m}
        twice = sorted({n for n in declared if declared.count(n) > 1})
        for what, names in (("not declared", sorted(expected - set(declared))),
                            ("declared but not exported", sorted(set(declared) - expected)),
                            ("declared twice", twice),
                            ("declared without dllimport", without_dllimport),
                            ("declared by glext.h", glext_functions),
                            ("table functions declared by gl.h", sorted(gl_functions & set(forwarders)))):
            if names:
                faults.append("%s: %s (%d): %s" % (compiler.label, what, len(names), ", ".join(names[:12])))
        if not faults:
            print("declarations: %s: %d functions, all with dllimport; glext.h declares none"
                  % (compiler.label, len(declared)))
    return faults


# --- refusals --------------------------------------------------------------

# Functions of glext.h that Brisel does not export: OpenGL 3.0, an ARB extension.
OUTSIDE_CORE = """#include <brisel.h>
GLuint probe(void) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    return framebuffer;
}
"""

OUTSIDE_ARB = """#include <brisel.h>
void probe(GLuint program) { glProgramParameteriARB(program, 0x8DDA, 4); }
"""

PROTOTYPES_DEFINED = """#define GL_GLEXT_PROTOTYPES 1
#include <brisel.h>
"""

# The common pattern of pointer loaders: variables with the standard names.
OWN_POINTERS = """#include <brisel.h>
PFNGLGENFRAMEBUFFERSPROC glGenFramebuffers;
int probe(void) {
    PFNGLPROGRAMPARAMETERIARBPROC glProgramParameteriARB =
        (PFNGLPROGRAMPARAMETERIARBPROC)wglGetProcAddress("glProgramParameteriARB");
    GLuint framebuffer = 0;
    glGenFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)wglGetProcAddress("glGenFramebuffers");
    if (glGenFramebuffers) glGenFramebuffers(1, &framebuffer);
    if (glProgramParameteriARB) glProgramParameteriARB(1, 0x8DDA, 4);
    return (int)framebuffer + (int)glCreateProgram();
}
"""

# label, source, the texts the compiler's error must hold (None: compiles cleanly).
REFUSAL_CASES = [
    ("a core function outside the table", OUTSIDE_CORE, ["glGenFramebuffers"]),
    ("an extension function outside the table", OUTSIDE_ARB, ["glProgramParameteriARB"]),
    ("GL_GLEXT_PROTOTYPES defined", PROTOTYPES_DEFINED, ["GL_GLEXT_PROTOTYPES"]),
    ("the application's own pointers with standard names", OWN_POINTERS, None),
]


def check_refusals(opts, compilers_):
    faults = []
    for compiler in compilers_:
        for label, source, wanted in REFUSAL_CASES:
            done = compiler.run(source, opts.work, "-Wall", "-Werror", "-fsyntax-only")
            errors = [line for line in done.stdout.splitlines() if "error" in line]
            if wanted is None:
                if done.returncode != 0:
                    faults.append("%s: %s: does not compile:\n%s" % (compiler.label, label, done.stdout))
                else:
                    print("refusals: %s: %s: compile" % (compiler.label, label))
                continue
            missing = [w for w in wanted if not any(w in line for line in errors)]
            if done.returncode == 0 or missing:
                faults.append("%s: %s: %s\n%s" % (
                    compiler.label, label,
                    "compiles" if done.returncode == 0 else "no error names " + ", ".join(missing),
                    done.stdout))
            else:
                print("refusals: %s: %s: %s" % (compiler.label, label, errors[0].split(": ", 1)[-1]))
    return faults


# --- calls -----------------------------------------------------------------

CALLER = """#include <brisel.h>
int probe(void) {
    GLuint program;
    glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    glVertexAttrib4d(1, 2.0, 3.0, 4.0, 5.0);
    program = glCreateProgram();
    return (int)program + glExtensionSupported("GL_ARB_multitexture") + HasGL_ARB_multitexture() +
           (glGetErrorX()[0] != 0);
}
"""
CALLED = ("glBlendColor", "glVertexAttrib4d", "glCreateProgram", "glExtensionSupported",
          "HasGL_ARB_multitexture", "glGetErrorX")


def plain_name(symbol):
    """__imp__glBlendColor@16 -> (True, glBlendColor); glBlendColor -> (False, glBlendColor)."""
    imported = symbol.startswith("__imp_")
    name = symbol[len("__imp_"):] if imported else symbol
    if name.startswith("_") and not name.startswith("__"):
        name = name[1:]
    return imported, name.split("@")[0]


def check_calls(opts, compilers_):
    faults = []
    for compiler in compilers_:
        obj = os.path.join(opts.work, "caller_%s.o" % re.sub(r"\W+", "_", compiler.label))
        done = compiler.run(CALLER, opts.work, "-O2", "-c", output=obj)
        if done.returncode != 0:
            faults.append("%s: the caller does not compile:\n%s" % (compiler.label, done.stdout))
            continue
        listing = subprocess.run([opts.objdump, "-dr", obj], stdout=subprocess.PIPE, universal_newlines=True,
                                 check=True).stdout
        # Relocation lines ("  17: dir32  __imp__glBlendColor@16") name what
        # the instruction before them refers to: the import address table's
        # slot (__imp_...) or the thunk the import library would add.
        through_table, through_thunk = set(), set()
        for symbol in re.findall(r"^\s+[0-9a-f]+: \w+\s+(\S+)\s*$", listing, re.M):
            imported, name = plain_name(symbol)
            if name in CALLED:
                (through_table if imported else through_thunk).add(name)
        if through_thunk:
            faults.append("%s: calls %s through an import thunk"
                          % (compiler.label, ", ".join(sorted(through_thunk))))
        if set(CALLED) - through_table:
            faults.append("%s: does not read the import address table for %s"
                          % (compiler.label, ", ".join(sorted(set(CALLED) - through_table))))
        if not through_thunk and through_table == set(CALLED):
            print("calls: %s: %d exports called through the import address table, no thunk"
                  % (compiler.label, len(CALLED)))
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--include", required=True, help="the directory of brisel.h")
    ap.add_argument("--gen", required=True)
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--cc", required=True, help="the toolchain's C compiler")
    ap.add_argument("--cxx", required=True, help="the toolchain's C++ compiler")
    ap.add_argument("--flag", action="append", default=[], help="an option both of them need")
    ap.add_argument("--msvc-target", required=True, help="e.g. x86_64-pc-windows-msvc")
    ap.add_argument("--gl-h", required=True, help="the platform's GL/gl.h")
    ap.add_argument("--khronos", required=True, help="a directory holding only GL/glext.h and KHR/khrplatform.h")
    ap.add_argument("check", choices=("declarations", "refusals", "calls"))
    opts = ap.parse_args()
    opts.work = os.path.join(os.path.abspath(opts.work), opts.check)
    os.makedirs(opts.work, exist_ok=True)

    check = {"declarations": check_declarations, "refusals": check_refusals, "calls": check_calls}[opts.check]
    faults = check(opts, compilers(opts))
    for fault in faults:
        print("FAIL %s: %s" % (opts.check, fault))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
