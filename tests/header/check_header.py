#!/usr/bin/env python3
"""Checks brisel.h or brisel46.h as callers compile it, with the toolchain's
compilers and with clang in MSVC mode.

    check_header.py --header brisel46.h --include DIR --gen GEN_DIR --objdump OBJDUMP
                    --work DIR --cc CC --cxx CXX [--flag OPTION ...] --msvc-target TRIPLE
                    --gl-h GL/gl.h --khronos DIR CHECK

CHECK is one of
  declarations  the preprocessed header declares every export of its DLL once,
                with dllimport, and no other function: glext.h and wglext.h
                declare none, and gl.h none of the table; with Khronos headers
                that lack newer blocks, the header's own fallbacks define
                their types;
  refusals      a function outside the table fails to compile, with the
                compiler's message naming it; so do GL_GLEXT_PROTOTYPES and,
                for brisel46.h, WGL_WGLEXT_PROTOTYPES and (on 32-bit) a debug
                callback that is not APIENTRY; for brisel.h a pointer variable
                of the application's with a standard name compiles;
  calls         a caller's machine code reaches each export through the import
                address table (an indirect call through __imp_), never through
                an import thunk;
  hygiene       the header leaves the caller's file as windows.h would:
                timeGetTime() (mmsystem.h, which the full windows.h includes),
                an explicit mmsystem.h and winsock2.h compile after it, and
                none of the macros it uses stays defined; the caller's own
                WIN32_LEAN_AND_MEAN holds. In MSVC mode the stand-in windows.h
                of msvc-sdk/ includes mmsystem.h and winsock.h as the SDK's does;
  load-call     briselLoadGL and its macros compile without a warning in C90,
                C99, C++98 and C++17, and give the packed versions;
  version       BRISEL_VERSION_MAJOR, _MINOR and _PATCH are --project-version.

brisel.h is compiled against the toolchain's own Khronos headers and, in MSVC
mode, those of --khronos. brisel46.h besides against copies of the latter made
here without some newer blocks, as an older toolchain's headers would lack
them. The expected names come from the library's lists in GEN_DIR.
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
from check_dll import CHECKING_HOOKS, expected_lists, library_named  # noqa: E402
STANDIN_WINDOWS_H = os.path.join(os.path.dirname(HERE), "package", "msvc", "windows.h")
# windows.h as the SDK's includes more of it, over the stand-in above.
FULL_WINDOWS_SDK = os.path.join(HERE, "msvc-sdk")

# Blocks the trimmed copies of the Khronos headers lack, with the types each
# defines that brisel46.h's declarations use: its fallbacks must define them.
TRIMMED_BLOCKS = {
    "glext.h": {"GL_NV_draw_vulkan_image": ["GLVULKANPROCNV"],
                "GL_AMD_debug_output": ["GLDEBUGPROCAMD"],
                "GL_VERSION_4_3": ["GLDEBUGPROC"]},
    "wglext.h": {"WGL_NV_gpu_affinity": ["HGPUNV", "PGPU_DEVICE"]},
}


class Compiler:
    def __init__(self, label, command, language, trimmed=False):
        self.label, self.command, self.language = label, command, language
        self.trimmed = trimmed  # compiles against the trimmed Khronos headers

    def run(self, source_text, work, *flags, output=None):
        suffix = ".c" if self.language == "c" else ".cpp"
        path = os.path.join(work, "probe_%s%s" % (re.sub(r"\W+", "_", self.label), suffix))
        with open(path, "w") as f:
            f.write(source_text)
        args = [*self.command, *flags, path]
        args += ["-o", output] if output else []
        return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)


def trimmed_headers(khronos, work):
    """A folder of GL/glext.h and GL/wglext.h without TRIMMED_BLOCKS."""
    folder = os.path.join(work, "trimmed-khronos")
    os.makedirs(os.path.join(folder, "GL"), exist_ok=True)
    for header, blocks in TRIMMED_BLOCKS.items():
        with open(os.path.join(khronos, "GL", header), encoding="latin-1") as f:
            text = f.read()
        for guard in blocks:
            block = re.compile(r"^#ifndef %s\n#define %s 1\n.*?^#endif /\* %s \*/\n" % (guard, guard, guard),
                               re.M | re.S)
            text, found = block.subn("", text)
            if found != 1:
                sys.exit("check_header: %s has %d blocks %s, not one" % (header, found, guard))
        with open(os.path.join(folder, "GL", header), "w", encoding="latin-1") as f:
            f.write(text)
    return folder


def msvc_sdk(opts, full_windows):
    """A folder of what Visual Studio's include path would hold: windows.h and
    GL/gl.h from the SDK (stand-ins here); with full_windows the windows.h that
    includes mmsystem.h and winsock.h unless WIN32_LEAN_AND_MEAN is defined."""
    sdk = os.path.join(opts.work, "msvc-sdk-full" if full_windows else "msvc-sdk")
    os.makedirs(os.path.join(sdk, "GL"), exist_ok=True)
    if full_windows:
        shutil.copy(STANDIN_WINDOWS_H, os.path.join(sdk, "windows_base.h"))
        for name in os.listdir(FULL_WINDOWS_SDK):
            shutil.copy(os.path.join(FULL_WINDOWS_SDK, name), sdk)
    else:
        shutil.copy(STANDIN_WINDOWS_H, sdk)
    shutil.copy(opts.gl_h, os.path.join(sdk, "GL", "gl.h"))
    return sdk


def compilers(opts, full_windows=False, trimmed=True):
    includes = ["-I" + opts.include]
    # clang in MSVC mode finds the SDK's headers, then glext.h from Khronos.
    sdk = msvc_sdk(opts, full_windows)
    msvc = [CLANG, "--target=" + opts.msvc_target, "-I" + sdk, *includes, "-I" + opts.khronos]
    toolchain_c = [opts.cc, *opts.flag, *includes]
    toolchain_cxx = [opts.cxx, *opts.flag, *includes]
    found = [
        Compiler("toolchain C", toolchain_c, "c"),
        Compiler("toolchain C++", toolchain_cxx, "c++"),
        Compiler("MSVC-mode C", [*msvc, "-x", "c"], "c"),
        Compiler("MSVC-mode C++", [*msvc, "-x", "c++"], "c++"),
    ]
    if opts.library.name == "Brisel46" and trimmed:
        # Found before the toolchain's and the bundle's own.
        trimmed = "-I" + trimmed_headers(opts.khronos, opts.work)
        found += [
            Compiler("toolchain C, trimmed Khronos headers", [toolchain_c[0], trimmed, *toolchain_c[1:]], "c", True),
            Compiler("toolchain C++, trimmed Khronos headers", [toolchain_cxx[0], trimmed, *toolchain_cxx[1:]],
                     "c++", True),
            Compiler("MSVC-mode C, trimmed Khronos headers", [msvc[0], trimmed, *msvc[1:], "-x", "c"], "c", True),
            Compiler("MSVC-mode C++, trimmed Khronos headers", [msvc[0], trimmed, *msvc[1:], "-x", "c++"],
                     "c++", True),
        ]
    return found


def include_line(opts):
    return "#include <%s>\n" % opts.header


def expected_exports(opts):
    forwarders, flags = expected_lists(opts.gen, opts.library)
    hooks = set(CHECKING_HOOKS) if opts.library.has_checking_hooks else set()
    return forwarders, set(forwarders) | set(flags) | set(opts.library.utilities) | hooks


# --- declarations ----------------------------------------------------------

FUNCTION_NAME = re.compile(r"\b((?:gl|wgl|Has)[A-Z]\w*)\s*\(")
KINDS = {"glext.h": "glext", "wglext.h": "wglext", "gl.h": "gl"}


def without_function_bodies(text):
    """`text` with the body of each function the header defines (its own
    static inline ones) cut down to a ';': what they call is no declaration."""
    out, start = [], 0
    for m in re.finditer(r"\)\s*\{", text):
        if m.start() < start:
            continue
        depth, i = 0, m.end() - 1
        while i < len(text):
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
            if depth == 0:
                break
        out += [text[start:m.start() + 1], ";"]
        start = i
    out.append(text[start:])
    return "".join(out)


def declarations_by_header(preprocessed):
    """{header kind: [declaration text]}: brisel's headers, glext.h, wglext.h, gl.h."""
    texts = {"brisel": [], "glext": [], "wglext": [], "gl": []}
    kind = None
    for line in preprocessed.splitlines():
        m = re.match(r'^# \d+ "(.*)"', line)
        if m:
            base = os.path.basename(m.group(1))
            kind = "brisel" if base.startswith("brisel") else KINDS.get(base)
            continue
        if kind:
            texts[kind].append(line)
    joined = {k: " ".join(v) for k, v in texts.items()}
    joined["brisel"] = without_function_bodies(joined["brisel"])
    return {k: [d.strip() for d in v.split(";") if d.strip()] for k, v in joined.items()}


def defines_type(declarations, name):
    """Whether one of the declarations is a typedef of `name`: a plain one, a
    function pointer's, or the one DECLARE_HANDLE ends in (in C++ the first
    may follow the opening of extern "C")."""
    pattern = re.compile(r"(?:^|[{}])\s*typedef\b.*(?:\b%s|\*\s*%s\s*\).*)$" % (name, name), re.S)
    return any(pattern.search(d) for d in declarations)


def check_declarations(opts, compilers_):
    forwarders, expected = expected_exports(opts)
    faults = []
    for compiler in compilers_:
        done = compiler.run(include_line(opts), opts.work, "-E")
        if done.returncode != 0:
            faults.append("%s: preprocessing %s failed:\n%s" % (compiler.label, opts.header, done.stdout[-2000:]))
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
        khronos_functions = sorted({m.group(1) for kind in ("glext", "wglext") for d in found[kind]
                                    if not d.startswith("typedef") for m in [FUNCTION_NAME.search(d)] if m})
        gl_functions = {m.group(1) for d in found["gl"] for m in [FUNCTION_NAME.search(d)] if m}
        twice = sorted({n for n in declared if declared.count(n) > 1})
        fallbacks = [t for blocks in TRIMMED_BLOCKS.values() for types in blocks.values() for t in types]
        for what, names in (("not declared", sorted(expected - set(declared))),
                            ("declared but not exported", sorted(set(declared) - expected)),
                            ("declared twice", twice),
                            ("declared without dllimport", without_dllimport),
                            ("declared by glext.h or wglext.h", khronos_functions),
                            ("table functions declared by gl.h", sorted(gl_functions & set(forwarders))),
                            ("types of the trimmed blocks not defined by the header's fallbacks",
                             [t for t in fallbacks if not defines_type(found["brisel"], t)]
                             if compiler.trimmed else [])):
            if names:
                faults.append("%s: %s (%d): %s" % (compiler.label, what, len(names), ", ".join(names[:12])))
        if not faults:
            print("declarations: %s: %d functions, all with dllimport; glext.h and wglext.h declare none%s"
                  % (compiler.label, len(declared),
                     "; the fallbacks define " + ", ".join(fallbacks) if compiler.trimmed else ""))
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
#include <%s>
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

# Registry functions of OpenGL ES alone: no desktop context offers them.
OUTSIDE_REGISTRY_GLES = """#include <brisel46.h>
void probe(GLeglImageOES image) {
    glEGLImageTargetTexture2DOES(GL_TEXTURE_2D, image);
    glDebugMessageControlKHR(0x1100, 0x1100, 0x1100, 0, 0, GL_TRUE);
}
"""

MADE_UP_NAMES = """#include <brisel46.h>
int probe(HDC dc) {
    glMadeUpFunctionEXT(1);
    return wglMadeUpFunctionARB(dc);
}
"""

WGL_PROTOTYPES_DEFINED = """#define WGL_WGLEXT_PROTOTYPES 1
#include <brisel46.h>
"""

# Debug callbacks the driver calls as APIENTRY (stdcall on 32-bit) functions.
DEBUG_CALLBACKS = """#include <brisel46.h>
static void %(convention)s on_debug(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar *message, const void *user) {
    (void)source; (void)type; (void)id; (void)severity; (void)length; (void)message; (void)user;
}
static void %(convention)s on_debug_amd(GLuint id, GLenum category, GLenum severity, GLsizei length,
                                        const GLchar *message, void *user) {
    (void)id; (void)category; (void)severity; (void)length; (void)message; (void)user;
}
void probe(void) {
    glDebugMessageCallback(on_debug, 0);
    glDebugMessageCallbackARB(on_debug, 0);
    glDebugMessageCallbackAMD(on_debug_amd, 0);
}
"""
DEBUG_CALLBACK_TYPES = ["GLDEBUGPROC", "GLDEBUGPROCARB", "GLDEBUGPROCAMD"]


def refusal_cases(opts):
    """[(label, source, the texts the compiler's diagnostics must hold, or None: compiles cleanly,
    the texts they must not hold)]."""
    if opts.library.name == "Brisel":
        return [
            ("a core function outside the table", OUTSIDE_CORE, ["glGenFramebuffers"], []),
            ("an extension function outside the table", OUTSIDE_ARB, ["glProgramParameteriARB"], []),
            ("GL_GLEXT_PROTOTYPES defined", PROTOTYPES_DEFINED % opts.header,
             ["GL_GLEXT_PROTOTYPES", "brisel.h", "wglGetProcAddress"], []),
            ("the application's own pointers with standard names", OWN_POINTERS, None, []),
        ]
    # A callback of the C calling convention is another type only where
    # APIENTRY is not the default.
    stdcall_differs = opts.msvc_target.startswith("i686")
    return [
        ("OpenGL ES functions of the registry", OUTSIDE_REGISTRY_GLES,
         ["glEGLImageTargetTexture2DOES", "glDebugMessageControlKHR"], []),
        ("made-up GL and WGL names", MADE_UP_NAMES, ["glMadeUpFunctionEXT", "wglMadeUpFunctionARB"], []),
        # brisel46.h's own words: there is nothing to fetch with wglGetProcAddress.
        ("GL_GLEXT_PROTOTYPES defined", PROTOTYPES_DEFINED % opts.header, ["GL_GLEXT_PROTOTYPES", "brisel46.h"],
         ["wglGetProcAddress", "brisel.h"]),
        ("WGL_WGLEXT_PROTOTYPES defined", WGL_PROTOTYPES_DEFINED, ["WGL_WGLEXT_PROTOTYPES", "brisel46.h"],
         ["wglGetProcAddress"]),
        ("APIENTRY debug callbacks", DEBUG_CALLBACKS % {"convention": "APIENTRY"}, None, []),
        ("debug callbacks without APIENTRY", DEBUG_CALLBACKS % {"convention": ""},
         DEBUG_CALLBACK_TYPES if stdcall_differs else None, []),
    ]


def check_refusals(opts, compilers_):
    faults = []
    for compiler in compilers_:
        for label, source, wanted, unwanted in refusal_cases(opts):
            done = compiler.run(source, opts.work, "-Wall", "-Werror", "-fsyntax-only")
            errors = [line for line in done.stdout.splitlines() if "error" in line]
            # Some compilers name the type a wrong argument should have had in a note.
            diagnostics = [line for line in done.stdout.splitlines() if "error" in line or "note:" in line]
            if wanted is None:
                if done.returncode != 0:
                    faults.append("%s: %s: does not compile:\n%s" % (compiler.label, label, done.stdout))
                else:
                    print("refusals: %s: %s: compile" % (compiler.label, label))
                continue
            # What the diagnostics say, without the file names they start with.
            said = [re.sub(r"^.*?\b(?:error|note):", "", line) for line in diagnostics]

            def named(text):
                return any(re.search(r"(?<![\w.])%s(?![\w.])" % re.escape(text), line) for line in said)
            missing = [w for w in wanted if not named(w)]
            misleading = [u for u in unwanted if named(u)]
            if done.returncode == 0 or missing or misleading or not errors:
                faults.append("%s: %s: %s\n%s" % (
                    compiler.label, label,
                    "compiles" if done.returncode == 0 else
                    "no error names " + ", ".join(missing) if missing else
                    "an error names " + ", ".join(misleading) if misleading else "no error",
                    done.stdout))
            else:
                print("refusals: %s: %s: %s" % (compiler.label, label, errors[0].split(": ", 1)[-1]))
    return faults


# --- calls -----------------------------------------------------------------

CALLERS = {
    "Brisel": ("""#include <brisel.h>
int probe(void) {
    GLuint program;
    glBlendColor(0.25f, 0.5f, 0.75f, 1.0f);
    glVertexAttrib4d(1, 2.0, 3.0, 4.0, 5.0);
    program = glCreateProgram();
    return (int)program + glExtensionSupported("GL_ARB_multitexture") + HasGL_ARB_multitexture() +
           (glGetErrorX()[0] != 0);
}
""", ("glBlendColor", "glVertexAttrib4d", "glCreateProgram", "glExtensionSupported",
      "HasGL_ARB_multitexture", "glGetErrorX")),
    # A result of each kind (a word, a 64-bit integer, a float), WGL, OpenGL 4.5.
    "Brisel46": ("""#include <brisel46.h>
static void APIENTRY on_debug(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length,
                              const GLchar *message, const void *user) {
    (void)source; (void)type; (void)id; (void)severity; (void)length; (void)message; (void)user;
}
int probe(HDC dc) {
    static const int attributes[] = {WGL_CONTEXT_MAJOR_VERSION_ARB, 4, WGL_CONTEXT_MINOR_VERSION_ARB, 5, 0};
    HGLRC context = wglCreateContextAttribsARB(dc, 0, attributes);
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    glDebugMessageCallback(on_debug, 0);
    return (context != 0) + wglSwapIntervalEXT(1) + (int)glGetPathLengthNV(buffer, 0, 1) +
           (int)glGetTextureHandleARB(buffer) + (int)glCreateProgram() +
           glExtensionSupported("GL_ARB_debug_output") + HasWGL_ARB_pbuffer();
}
""", ("wglCreateContextAttribsARB", "glCreateBuffers", "glDebugMessageCallback", "wglSwapIntervalEXT",
      "glGetPathLengthNV", "glGetTextureHandleARB", "glCreateProgram", "glExtensionSupported",
      "HasWGL_ARB_pbuffer")),
}


def plain_name(symbol):
    """__imp__glBlendColor@16 -> (True, glBlendColor); glBlendColor -> (False, glBlendColor)."""
    imported = symbol.startswith("__imp_")
    name = symbol[len("__imp_"):] if imported else symbol
    if name.startswith("_") and not name.startswith("__"):
        name = name[1:]
    return imported, name.split("@")[0]


def check_calls(opts, compilers_):
    caller, called = CALLERS[opts.library.name]
    faults = []
    for compiler in compilers_:
        obj = os.path.join(opts.work, "caller_%s.o" % re.sub(r"\W+", "_", compiler.label))
        done = compiler.run(caller, opts.work, "-O2", "-c", output=obj)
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
            if name in called:
                (through_table if imported else through_thunk).add(name)
        if through_thunk:
            faults.append("%s: calls %s through an import thunk"
                          % (compiler.label, ", ".join(sorted(through_thunk))))
        if set(called) - through_table:
            faults.append("%s: does not read the import address table for %s"
                          % (compiler.label, ", ".join(sorted(set(called) - through_table))))
        if not through_thunk and through_table == set(called):
            print("calls: %s: %d exports called through the import address table, no thunk"
                  % (compiler.label, len(called)))
    return faults


# --- hygiene ---------------------------------------------------------------

# The macros the header defines for its own use while it includes windows.h.
TRANSIENT_MACROS = ["WIN32_LEAN_AND_MEAN", "_WINSOCKAPI_", "BRISEL_HOLDS_BACK_WINSOCK_H"]


def hygiene_cases(opts):
    """[(label, source)]: each must compile without a diagnostic."""
    include = include_line(opts)
    left_behind = "".join("#ifdef %s\n#error \"%s is left defined\"\n#endif\n" % (m, m) for m in TRANSIENT_MACROS)
    return [
        ("the header leaves none of its macros defined", include + left_behind),
        # The full windows.h declares it through mmsystem.h.
        ("timeGetTime() after the header", include + "DWORD probe(void) { return timeGetTime(); }\n"),
        ("mmsystem.h after the header",
         include + "#include <mmsystem.h>\nDWORD probe(void) { return timeGetTime(); }\n"),
        ("winsock2.h after the header",
         include + "#include <winsock2.h>\nWSAEVENT probe(void) { return WSACreateEvent(); }\n"),
        ("winsock2.h before the header",
         "#include <winsock2.h>\n" + include + "WSAEVENT probe(void) { return WSACreateEvent(); }\n"),
        ("the caller's own WIN32_LEAN_AND_MEAN holds",
         "#define WIN32_LEAN_AND_MEAN\n" + include +
         "#ifndef WIN32_LEAN_AND_MEAN\n#error \"WIN32_LEAN_AND_MEAN undefined\"\n#endif\n"
         "#ifdef _INC_MMSYSTEM\n#error \"the full windows.h, asked for the lean one\"\n#endif\n"
         "#include <winsock2.h>\nWSAEVENT probe(void) { return WSACreateEvent(); }\n"),
    ]


def check_hygiene(opts, compilers_):
    faults = []
    for compiler in compilers_:
        for label, source in hygiene_cases(opts):
            done = compiler.run(source, opts.work, "-Wall", "-Wextra", "-Werror", "-fsyntax-only")
            if done.returncode != 0 or done.stdout.strip():
                faults.append("%s: %s:\n%s" % (compiler.label, label, done.stdout[-3000:]))
            else:
                print("hygiene: %s: %s: compiles cleanly" % (compiler.label, label))
    return faults


# --- load call -------------------------------------------------------------

# What the load call's macros give, checked where they are compiled; the call
# itself runs in the Windows and host tests.
LOAD_CALLER = """%(include)s
typedef char packs_major_and_minor[BRISEL_GL_VERSION(4, 5) == 40005 ? 1 : -1];
typedef char unpacks_the_major[BRISEL_GL_VERSION_MAJOR(BRISEL_GL_VERSION(3, 3)) == 3 ? 1 : -1];
typedef char unpacks_the_minor[BRISEL_GL_VERSION_MINOR(BRISEL_GL_VERSION(10, 12)) == 12 ? 1 : -1];
typedef char orders_versions[BRISEL_GL_VERSION(3, 10) < BRISEL_GL_VERSION(4, 0) ? 1 : -1];
int probe(void)
{
    int version = briselLoadGL();
    if (version < BRISEL_GL_VERSION(3, 3)) return 0;
    return BRISEL_GL_VERSION_MAJOR(version) * 100 + BRISEL_GL_VERSION_MINOR(version);
}
"""
LANGUAGE_STANDARDS = {"c": ["-std=c89", "-std=c99"], "c++": ["-std=c++98", "-std=c++17"]}
# The header's declarations return bool, which C90 lacks: GCC's stdbool.h and
# clang's both make it _Bool, which clang calls a C99 extension where GCC is
# silent. Its other C99 warnings (mixed declarations, // comments) stay on.
C90_BOOL = ["-Wno-c99-extensions"]


def check_load_call(opts, compilers_):
    faults = []
    source = LOAD_CALLER % {"include": include_line(opts)}
    for compiler in compilers_:
        # The SDK's and Khronos's headers are system headers, as they are to
        # Visual Studio and the toolchain: -pedantic-errors is for this header.
        compiler = Compiler(compiler.label, ["-isystem" + a[2:] if a.startswith("-I") and a[2:] != opts.include
                                             else a for a in compiler.command], compiler.language)
        for standard in LANGUAGE_STANDARDS[compiler.language]:
            bool_flags = C90_BOOL if standard == "-std=c89" and "clang" in os.path.basename(compiler.command[0]) else []
            done = compiler.run(source, opts.work, standard, "-pedantic-errors", "-Wall", "-Wextra", "-Werror",
                                *bool_flags, "-c", output=os.path.join(opts.work, "load_call.o"))
            if done.returncode != 0 or done.stdout.strip():
                faults.append("%s, %s: the load call does not compile cleanly:\n%s"
                              % (compiler.label, standard, done.stdout[-3000:]))
            else:
                print("load-call: %s, %s: compiles cleanly" % (compiler.label, standard))
    return faults


# --- version ---------------------------------------------------------------

def check_version(opts, compilers_):
    wanted = opts.project_version.split(".")
    faults = []
    for compiler in compilers_:
        done = compiler.run(include_line(opts) + "brisel_version BRISEL_VERSION_MAJOR BRISEL_VERSION_MINOR "
                            "BRISEL_VERSION_PATCH\n", opts.work, "-E")
        found = re.findall(r"^brisel_version (\S+) (\S+) (\S+)\s*$", done.stdout, re.M)
        if done.returncode != 0 or len(found) != 1:
            faults.append("%s: no version in %s:\n%s" % (compiler.label, opts.header, done.stdout[-2000:]))
        elif list(found[0]) != wanted:
            faults.append("%s: %s says %s, the project %s" % (compiler.label, opts.header, ".".join(found[0]),
                                                               opts.project_version))
        else:
            print("version: %s: %s" % (compiler.label, ".".join(found[0])))
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--header", default="brisel.h", help="brisel.h or brisel46.h")
    ap.add_argument("--include", required=True, help="the directory of the header")
    ap.add_argument("--gen", required=True)
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--work", required=True)
    ap.add_argument("--cc", required=True, help="the toolchain's C compiler")
    ap.add_argument("--cxx", required=True, help="the toolchain's C++ compiler")
    ap.add_argument("--flag", action="append", default=[], help="an option both of them need")
    ap.add_argument("--msvc-target", required=True, help="e.g. x86_64-pc-windows-msvc")
    ap.add_argument("--gl-h", required=True, help="the platform's GL/gl.h")
    ap.add_argument("--khronos", required=True,
                    help="a directory holding only GL/glext.h, GL/wglext.h and KHR/khrplatform.h")
    ap.add_argument("--project-version", help="the CMake project's version, for the version check")
    ap.add_argument("check", choices=("declarations", "refusals", "calls", "hygiene", "load-call", "version"))
    opts = ap.parse_args()
    opts.library = library_named(opts.header)
    opts.work = os.path.join(os.path.abspath(opts.work), opts.library.name, opts.check)
    os.makedirs(opts.work, exist_ok=True)

    check = {"declarations": check_declarations, "refusals": check_refusals, "calls": check_calls,
             "hygiene": check_hygiene, "load-call": check_load_call, "version": check_version}[opts.check]
    if opts.check in ("declarations", "refusals", "calls"):
        found = compilers(opts)
    else:
        # The caller's file as the Windows SDK's windows.h would leave it; the
        # toolchain's own headers do so in full.
        found = compilers(opts, full_windows=True, trimmed=False)
    if opts.check == "version" and not opts.project_version:
        ap.error("the version check needs --project-version")
    faults = check(opts, found)
    for fault in faults:
        print("FAIL %s: %s" % (opts.check, fault))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
