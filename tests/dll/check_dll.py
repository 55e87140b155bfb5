#!/usr/bin/env python3
"""Reads a built Brisel DLL with the toolchain's objdump and checks it.

    check_dll.py --objdump OBJDUMP --dll Brisel46.dll --gen GEN_DIR
                 --prototypes GL/glext.h [--prototypes GL/wglext.h] CHECK
    check_dll.py --objdump OBJDUMP --library Brisel46 --exe PROGRAM.exe --call NAME... probe

The library (Brisel or Brisel46) is the DLL's file name, or --library.
CHECK is one of
  exports  the export table: exactly the expected names, ordinals 1..N in
           ascending byte order of the names, functions only, nothing forwarded
           or decorated;
  imports  kernel32, ntdll and opengl32 only (no C runtime), from opengl32
           exactly the driver entries the library uses, from ntdll exactly
           RtlDllShutdownInProgress; and nothing a runtime's start-up code
           would have to run: the entry point is DllMain itself, no static
           constructor, no TLS directory; and the library's own copies of the
           functions the compilers call by name (memcpy ...) call nothing,
           themselves included;
  code     every forwarder's machine code: a single jump through its own
           slot, the slots one after another in table order in writable data,
           each with a base relocation; what each slot holds in the image is a
           stub of the library's that returns the zero of the entry's result
           type and does nothing else (xor eax; xor eax and edx for 64-bit
           integers on 32-bit; fldz on 32-bit and xorps xmm0 on 64-bit for
           floats), on 32-bit popping exactly the forwarder's argument bytes;
  probe    a program linked with the import library imports the names it
           calls, undecorated, from the library's DLL, and reads each one's
           import address table entry in its code, with no import thunk.

The expected names come from the library's lists in GEN_DIR and from
gen/presence_flags.txt; the argument sizes and result types from the Khronos
headers' prototypes (read as text), not from the generated sources: a fault of
the generator shows here. For Brisel46 the registry's glext.h and wglext.h
must also declare exactly the table's functions.
"""

import argparse
import collections
import os
import re
import subprocess
import sys

UTILITIES = ("glExtensionSupported", "glGetErrorX", "glVersion", "glVendor", "glRenderer")
# Brisel46's besides: the lookup of what a context does not offer.
# The checking mode's hooks for a program: Brisel46.dll's alone.
CHECKING_HOOKS = ("glSetErrorReportCallback", "glBreakOnErrorReport")
COMPLETE_UTILITIES = UTILITIES + ("glLookUpEveryFunction",)
FLAG_COUNT = 44

REGISTRY_HEADERS = ("/usr/include/khronos-api/GL/glext.h", "/usr/include/khronos-api/GL/wglext.h")


DRIVER_IMPORTS = {"glGetString", "glGetIntegerv", "wglGetProcAddress", "wglGetCurrentDC"}
# The complete library's pass also asks which context is current.
COMPLETE_DRIVER_IMPORTS = DRIVER_IMPORTS | {"wglGetCurrentContext"}


class Library:
    """What one of the DLLs must be: its table's lists and the figures that
    pin them down."""

    def __init__(self, name, lists, forwarders, fixed_ordinals, unit_histogram, zero_kinds,
                 default_headers=(), every_prototype=False, driver_imports=None, utilities=UTILITIES,
                 has_glad_exports=False, has_checking_hooks=False):
        self.name = name
        # Whether it exports the glad headers' load calls and variables, and
        # after them the checking mode's hooks.
        self.has_glad_exports = has_glad_exports
        self.has_checking_hooks = has_checking_hooks
        self.utilities = utilities
        self.dll = name.lower() + ".dll"
        self.lists = lists                    # files of GEN_DIR, in table order
        self.forwarder_count = forwarders
        self.export_count = forwarders + FLAG_COUNT + len(utilities)
        self.fixed_ordinals = fixed_ordinals
        self.unit_histogram = unit_histogram  # {4-byte argument units on 32-bit: forwarders}
        self.zero_kinds = zero_kinds          # {where the zero goes on 32-bit: forwarders}
        self.default_headers = default_headers
        # Whether the headers declare the table's functions and no other.
        self.every_prototype = every_prototype
        self.driver_imports = driver_imports  # what it takes from opengl32.dll


LIBRARIES = {library.name.lower(): library for library in (
    Library("Brisel", ["entry_points.txt"], 1086,
            # Fixed points of the ordinal numbering, which follows byte order: a
            # case-blind sort would put glVertexAttrib4bv before glVertexAttrib4Nbv.
            fixed_ordinals={"glActiveStencilFaceEXT": 45, "glExtensionSupported": 245, "glGetErrorX": 347,
                            "glRenderer": 675, "glVendor": 889, "glVersion": 890, "glVertexAttrib4Nbv": 960,
                            "glVertexAttrib4bv": 974, "glWriteMaskEXT": 1135},
            unit_histogram={0: 16, 1: 195, 2: 311, 3: 271, 4: 117, 5: 61, 6: 38, 7: 26, 8: 11,
                            9: 17, 10: 8, 11: 7, 12: 2, 13: 3, 14: 1, 15: 1, 20: 1},
            zero_kinds={"Word": 1086}, driver_imports=DRIVER_IMPORTS),
    # The seed table, then everything else the registry lists beyond OpenGL
    # 1.1 and WGL 1.0: the WGL functions sort after every gl name.
    Library("Brisel46", ["entry_points.txt", "complete_entry_points.txt"], 2755,
            fixed_ordinals={"glAccumxOES": 45, "glExtensionSupported": 535, "glGetErrorX": 717,
                            "glLookUpEveryFunction": 1190, "glRenderer": 1794, "glVendor": 2282,
                            "glVersion": 2283, "glVertexAttrib4Nbv": 2392, "glVertexAttrib4bv": 2406,
                            "glWriteMaskEXT": 2686, "wglAllocateMemoryNV": 2687, "wglWaitForSbcOML": 2805,
                            "glSetErrorReportCallback": 3502, "glBreakOnErrorReport": 3503},
            unit_histogram={0: 53, 1: 340, 2: 638, 3: 633, 4: 442, 5: 263, 6: 122, 7: 83, 8: 51, 9: 51,
                            10: 32, 11: 17, 12: 11, 13: 8, 14: 2, 15: 4, 17: 3, 20: 1, 23: 1},
            # 64-bit results: glGetTextureHandleARB, wglSwapBuffersMscOML and six
            # more; the float one: glGetPathLengthNV.
            zero_kinds={"Word": 2746, "Int64": 8, "Float": 1},
            default_headers=REGISTRY_HEADERS, every_prototype=True,
            # It tells one context from another before it looks up again.
            driver_imports=COMPLETE_DRIVER_IMPORTS, utilities=COMPLETE_UTILITIES, has_glad_exports=True,
            has_checking_hooks=True),
)}

# Scalar parameter types of the prototypes, by 4-byte stack units on 32-bit
# Windows, where GLhandleARB is an unsigned int, the pointer-sized integers
# and the handles are 4 bytes. Pointers count one; a type missing here stops
# the check.
TYPE_UNITS = {
    "GLdouble": 2, "GLclampd": 2, "GLint64": 2, "GLuint64": 2, "GLint64EXT": 2, "GLuint64EXT": 2,
    "INT64": 2,
    "GLenum": 1, "GLboolean": 1, "GLbitfield": 1, "GLbyte": 1, "GLubyte": 1,
    "GLshort": 1, "GLushort": 1, "GLint": 1, "GLuint": 1, "GLsizei": 1,
    "GLfloat": 1, "GLclampf": 1, "GLhalfNV": 1, "GLhandleARB": 1, "GLchar": 1,
    "GLintptr": 1, "GLsizeiptr": 1, "GLintptrARB": 1, "GLsizeiptrARB": 1,
    "GLfixed": 1, "GLsync": 1, "GLeglImageOES": 1, "GLeglClientBufferEXT": 1, "GLvdpauSurfaceNV": 1,
    "GLDEBUGPROC": 1, "GLDEBUGPROCARB": 1, "GLDEBUGPROCAMD": 1,
    "int": 1, "unsigned int": 1, "INT": 1, "UINT": 1, "BOOL": 1, "DWORD": 1, "FLOAT": 1,
    "HDC": 1, "HGLRC": 1, "HANDLE": 1, "LPVOID": 1, "HPBUFFERARB": 1, "HPBUFFEREXT": 1,
    "HGPUNV": 1, "PGPU_DEVICE": 1, "HPVIDEODEV": 1, "HVIDEOINPUTDEVICENV": 1, "HVIDEOOUTPUTDEVICENV": 1,
}
# Where an empty slot's stub puts the zero of a result: floats on the x87
# stack (32-bit) or in xmm0 (64-bit), 64-bit integers in edx:eax on 32-bit;
# everything else, and on 64-bit every integer and pointer, in eax/rax. A
# result type missing here stops the check.
RESULT_ZEROS = {"GLfloat": "Float"}
RESULT_ZEROS.update({t: "Int64" for t in ("GLint64", "GLuint64", "GLint64EXT", "GLuint64EXT", "INT64")})
RESULT_ZEROS.update({t: "Word" for t in (
    "void", "VOID", "GLboolean", "GLenum", "GLint", "GLuint", "GLbitfield", "GLushort", "GLintptr",
    "GLhandleARB", "GLsync", "GLvdpauSurfaceNV", "GLVULKANPROCNV", "BOOL", "int", "INT", "UINT",
    "HDC", "HGLRC", "HANDLE", "HPBUFFERARB", "HPBUFFEREXT", "LPVOID")})

# What the DLLs import from besides the driver: Windows itself, no C runtime.
WINDOWS_DLLS = {"kernel32.dll", "ntdll.dll"}
# A program linked with the import library has its C runtime too.
PROGRAM_DLLS = WINDOWS_DLLS | {"msvcrt.dll"}
# ntdll's one function that tells a DLL the process is exiting.
NTDLL_IMPORTS = {"RtlDllShutdownInProgress"}
DRIVER_DLL = "opengl32.dll"
SHOWN = 20  # names listed per kind of fault


class Report:
    def __init__(self):
        self.faults = []

    def fault(self, text, names=None):
        if names is not None:
            names = list(names)
            if not names:
                return
            shown = ", ".join(names[:SHOWN]) + (" ..." if len(names) > SHOWN else "")
            text = "%s (%d): %s" % (text, len(names), shown)
        self.faults.append(text)

    def finish(self, what, summary):
        if self.faults:
            for f in self.faults:
                print("FAIL %s: %s" % (what, f))
            return 1
        for line in summary:
            print("%s: %s" % (what, line))
        return 0


def objdump(tool, *args):
    done = subprocess.run([tool, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          universal_newlines=True)
    if done.returncode != 0:
        sys.exit("check_dll: %s %s failed: %s" % (tool, " ".join(args), done.stderr.strip()))
    return done.stdout


def read_names(path):
    names = []
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if line and not line.startswith("#") and not line.startswith("["):
                names.append(line)
    return names


def library_named(name):
    library = LIBRARIES.get(os.path.splitext(os.path.basename(name))[0].lower())
    if library is None:
        sys.exit("check_dll: no library %r: one of %s" % (name, ", ".join(l.name for l in LIBRARIES.values())))
    return library


def expected_lists(gen_dir, library=LIBRARIES["brisel"]):
    forwarders = [n for f in library.lists for n in read_names(os.path.join(gen_dir, f))]
    flags = ["Has" + n for n in read_names(gen_dir + "/presence_flags.txt")]
    for what, names, count in (("entry points", forwarders, library.forwarder_count),
                               ("presence flags", flags, FLAG_COUNT)):
        if len(names) != count or len(set(names)) != count:
            sys.exit("check_dll: expected %d distinct %s of %s, the lists have %d (%d distinct)"
                     % (count, what, library.name, len(names), len(set(names))))
    return forwarders, flags


# --- objdump -p ----------------------------------------------------------

class PeFile:
    """What objdump -p and -h say about one PE image."""

    def __init__(self, tool, path):
        self.path = path
        text = objdump(tool, "-p", path)
        self.image_base = int(re.search(r"^ImageBase\s+([0-9a-fA-F]+)", text, re.M).group(1), 16)
        self.pointer_size = 8 if re.search(r"^Magic\s+020b", text, re.M) else 4
        self.imports, self.import_slots = self._imports(text, self.pointer_size)
        self.ordinal_base, self.address_table, self.name_table = self._exports(text)
        self.sections = self._sections(objdump(tool, "-h", path))
        self.code_ranges = [(s["start"], s["end"]) for s in self.sections if s["code"]]
        self.relocations = self._relocations(text)

    @staticmethod
    def _imports(text, pointer_size):
        """{DLL: [imported name or None]}, and {(lower-case DLL, name): the RVA
        of its import address table entry}."""
        blocks, slots, current, first_thunk = collections.OrderedDict(), {}, None, None
        for line in text.splitlines():
            # Each DLL's directory row precedes its name; its last column is
            # the import address table's RVA.
            m = re.match(r"^\s*[0-9a-fA-F]{8}\s+[0-9a-fA-F]{8} [0-9a-fA-F]{8} [0-9a-fA-F]{8} "
                         r"[0-9a-fA-F]{8} ([0-9a-fA-F]{8})\s*$", line)
            if m and current is None:
                first_thunk = int(m.group(1), 16)
                continue
            m = re.match(r"^\s*DLL Name: (\S+)", line)
            if m:
                current = blocks.setdefault(m.group(1), [])
                dll = m.group(1).lower()
                continue
            if current is None:
                continue
            if not line.strip():
                current = None
            elif "Hint/Ord" not in line:
                m = re.match(r"^\s*[0-9a-fA-F]+\s+\d+\s+([^<\s]\S*)\s*$", line)
                # An entry without a name is an import by ordinal.
                current.append(m.group(1) if m else None)
                if m and first_thunk is not None:
                    slots[(dll, m.group(1))] = first_thunk + (len(current) - 1) * pointer_size
        return blocks, slots

    @staticmethod
    def _exports(text):
        if "The Export Tables" not in text:
            return None, [], []
        section = text[text.index("The Export Tables"):]
        base = int(re.search(r"Ordinal Base\s+(\d+)", section).group(1))
        address_table = []  # (ordinal, rva, forwarded-to or None)
        for m in re.finditer(r"^\s*\[\s*\d+\] \+base\[\s*(\d+)\]\s+([0-9a-fA-F]+) "
                             r"(Export|Forwarder) RVA(?: -- (.*))?$", section, re.M):
            forward = (m.group(4) or "?") if m.group(3) == "Forwarder" else None
            address_table.append((int(m.group(1)), int(m.group(2), 16), forward))
        names = section[section.index("[Ordinal/Name Pointer] Table"):].splitlines()[1:]
        name_table = []  # (name, ordinal), in the order of the name pointer table
        for line in names:
            m = re.match(r"^\s*\[\s*(\d+)\] (.*)$", line)
            if not m:
                break
            name_table.append((m.group(2), int(m.group(1)) + base))
        return base, address_table, name_table

    def _sections(self, headers):
        """[{name, start, end (RVAs), code, writable, contents}] from objdump -h."""
        sections = []
        lines = headers.splitlines()
        for i, line in enumerate(lines):
            m = re.match(r"^\s*\d+\s+(\S+)\s+([0-9a-fA-F]+)\s+([0-9a-fA-F]+)\s", line)
            if m and i + 1 < len(lines):
                flags = [f.strip() for f in lines[i + 1].split(",")]
                start = int(m.group(3), 16) - self.image_base
                sections.append({"name": m.group(1), "start": start, "end": start + int(m.group(2), 16),
                                 "code": "CODE" in flags, "writable": "READONLY" not in flags,
                                 "contents": "CONTENTS" in flags})
        return sections

    @staticmethod
    def _relocations(text):
        """The RVAs the loader fixes up when the image moves."""
        return set(int(m.group(1), 16) for m in
                   re.finditer(r"^\s*reloc\s+\d+\s+offset\s+[0-9a-f]+ \[([0-9a-f]+)\] (?:HIGHLOW|DIR64)",
                               text, re.M))

    def section_of(self, address):
        rva = address - self.image_base
        return next((s for s in self.sections if s["start"] <= rva < s["end"]), None)

    def exports_by_name(self):
        rva_of = {ordinal: rva for ordinal, rva, _ in self.address_table}
        return {name: rva_of.get(ordinal) for name, ordinal in self.name_table}


# --- exports -------------------------------------------------------------

GLAD_LOAD_CALL = re.compile(r"^BRISEL_API int BRISEL_CALL (\w+)\(void\);$", re.M)
GLAD_VARIABLE = re.compile(r"^BRISEL_API extern (?:int|struct \w+) (\w+);$", re.M)
# Where glad's variables are declared, in the order the library exports them
# after everything else: the GL part both glads include, glad 2's WGL header,
# glad 1's header.
GLAD_HEADERS = ("brisel_glad_gl.inc", "wgl.h", "glad.h")


def glad_exports(glad_dir):
    """([load calls], [variables]) the glad headers in glad_dir declare, in order."""
    calls, variables = [], []
    for name in GLAD_HEADERS:
        with open(os.path.join(glad_dir, name), encoding="utf-8") as f:
            text = f.read()
        calls += GLAD_LOAD_CALL.findall(text)
        variables += GLAD_VARIABLE.findall(text)
    return calls, variables


def check_exports(pe, library, forwarders, flags, declared, glad=((), ())):
    """declared: the functions the headers declare, when they must be the table's.
    glad: the glad headers' load calls and variables, which the library
    exports after everything else, in that order, the variables as data."""
    report = Report()
    glad_calls, glad_variables = glad
    # After glad's, the checking mode's hooks, which only Brisel46.dll exports.
    glad_names = list(glad_calls) + list(glad_variables) + (list(CHECKING_HOOKS) if library.has_checking_hooks else [])
    if library.has_glad_exports and (len(glad_calls), len(glad_variables)) != (2, 694):
        report.fault("the glad headers declare %d load calls and %d variables, not 2 and 694"
                     % (len(glad_calls), len(glad_variables)))
    earlier = set(forwarders) | set(flags) | set(library.utilities)
    expected = earlier | set(glad_names)
    count = len(expected)
    if len(earlier) != library.export_count:
        report.fault("the lists give %d distinct names, not %d" % (len(earlier), library.export_count))
    if declared is not None:
        report.fault("table entries the headers do not declare", sorted(set(forwarders) - declared))
        report.fault("functions the headers declare that the table lacks", sorted(declared - set(forwarders)))
    names = [n for n, _ in pe.name_table]

    report.fault("missing exports", sorted(expected - set(names)))
    report.fault("unexpected exports", sorted(set(names) - expected))
    hooks = [] if library.has_checking_hooks else [n for n in names if n in CHECKING_HOOKS]
    report.fault("the checking mode's hooks, which only Brisel46.dll exports", hooks)
    report.fault("decorated exports", [n for n in names if n.startswith("_") or "@" in n])
    report.fault("names exported twice",
                 sorted(n for n, c in collections.Counter(names).items() if c > 1))

    # The name table is in byte order, as every export table's; the ordinals
    # of the earlier exports follow it, the glad ones come after them.
    ordered = sorted(expected, key=str.encode)
    place = {n: i + 1 for i, n in enumerate(sorted(earlier, key=str.encode))}
    place.update({n: len(earlier) + i + 1 for i, n in enumerate(glad_names)})
    if pe.ordinal_base != 1:
        report.fault("ordinal base is %s, not 1" % pe.ordinal_base)
    ordinals = sorted(o for o, _, _ in pe.address_table)
    if ordinals != list(range(1, count + 1)):
        report.fault("the address table's ordinals are not 1..%d without a gap (%d entries, %s..%s)"
                     % (count, len(ordinals), ordinals[:1], ordinals[-1:]))
    if names != ordered:
        report.fault("the name table is not the expected names in ascending byte order",
                     ["#%d %s (expected %s)" % (i + 1, a, b)
                      for i, (a, b) in enumerate(zip(names, ordered)) if a != b])
    report.fault("names whose ordinal is not their place in byte order (the glad ones: after them)",
                 ["%s @%d (place %s)" % (n, o, place.get(n))
                  for n, o in pe.name_table if o != place.get(n)])
    ordinal_of = dict(pe.name_table)
    fixed = dict(library.fixed_ordinals)
    gl_flags = sorted((f for f in flags if f.startswith("HasGL_ARB_")), key=str.encode)
    wgl_flags = sorted((f for f in flags if f.startswith("HasWGL_ARB_")), key=str.encode)
    if (len(gl_flags), len(wgl_flags)) != (36, 8):
        report.fault("the flags are not 36 HasGL_ARB_ and 8 HasWGL_ARB_ names")
    fixed.update({n: 1 + i for i, n in enumerate(gl_flags)})
    fixed.update({n: 37 + i for i, n in enumerate(wgl_flags)})
    report.fault("fixed ordinals not held", ["%s @%s (expected %d)" % (n, ordinal_of.get(n), o)
                                             for n, o in sorted(fixed.items())
                                             if ordinal_of.get(n) != o])

    report.fault("forwarded exports", ["@%d -> %s" % (o, f) for o, _, f in pe.address_table if f])
    by_name = pe.exports_by_name()
    def in_code(rva):
        return rva is not None and any(a <= rva < b for a, b in pe.code_ranges)

    def in_writable_data(rva):
        return rva is not None and any(s["start"] <= rva < s["end"] and s["writable"] and not s["code"]
                                       for s in pe.sections)

    report.fault("exports outside the code (data)",
                 sorted(n for n, rva in by_name.items() if n not in glad_variables and not in_code(rva)))
    report.fault("glad variables outside writable data",
                 sorted(n for n, rva in by_name.items() if n in glad_variables and not in_writable_data(rva)))
    rvas = collections.Counter(rva for _, rva, _ in pe.address_table)
    report.fault("exports sharing one address",
                 sorted(n for n, rva in by_name.items() if rvas[rva] > 1))
    unnamed = set(o for o, _, _ in pe.address_table) - set(ordinal_of.values())
    report.fault("exports by ordinal alone", ["@%d" % o for o in sorted(unnamed)])

    return report.finish("exports", [
        "%s: %d names: %d forwarders, %d presence flags, %d utilities" %
        (library.dll, len(names), len(forwarders), len(flags), len(library.utilities)),
        *(["the forwarders are exactly the functions the headers declare"] if declared is not None else []),
        "ordinals 1..%d in ascending byte order; %s" %
        (len(ordinals), ", ".join("%s %d" % (n, o) for n, o in library.fixed_ordinals.items())),
        "no forwarded, unnamed or decorated export, no data but glad's variables",
        *(["then %d glad load calls and %d glad variables, in writable data, @%d..%d in the headers' order"
           % (len(glad_calls), len(glad_variables), len(earlier) + 1, count)] if glad_names else []),
    ])


# --- imports -------------------------------------------------------------

def check_imports(pe, allowed, required, exact_names):
    """allowed, required: lower-case DLL names; exact_names: {dll: names}."""
    report = Report()
    imported = {dll.lower(): members for dll, members in pe.imports.items()}
    report.fault("imports from DLLs that are not allowed",
                 sorted(d for d in pe.imports if d.lower() not in allowed))
    report.fault("DLLs not imported", sorted(set(required) - set(imported)))
    for dll, names in exact_names.items():
        members = imported.get(dll, [])
        if None in members:
            report.fault("%s: %d imports by ordinal" % (dll, members.count(None)))
        got = set(m for m in members if m)
        report.fault("%s: missing imports" % dll, sorted(names - got))
        report.fault("%s: unexpected imports" % dll, sorted(got - names))
    return report, ["%s: %s" % (d, ", ".join(sorted(m for m in members if m))
                                if d.lower() in exact_names else "%d names" % len(members))
                    for d, members in pe.imports.items()]


def check_start_up(tool, pe, report):
    """Faults for anything that only a C runtime's start-up code would do:
    the DLL's entry point must be DllMain (stdcall-decorated on 32-bit), the
    constructor list only its two ends, the TLS directory empty."""
    header = objdump(tool, "-p", pe.path)
    symbols = {}
    for m in re.finditer(r"^\[\s*\d+\]\(sec\s+\d+\).*\(nx \d+\) 0x([0-9a-f]+) (\S+)$",
                         objdump(tool, "-t", pe.path), re.M):
        symbols[m.group(2)] = int(m.group(1), 16)
    entry = int(re.search(r"^AddressOfEntryPoint\s+([0-9a-fA-F]+)", header, re.M).group(1), 16)
    main = "_DllMain@12" if pe.pointer_size == 4 else "DllMain"
    text = next((s for s in pe.sections if s["name"] == ".text"), None)
    if main not in symbols or text is None or entry != text["start"] + symbols[main]:
        report.fault("the entry point (RVA %#x) is not %s" % (entry, main))
    ctors = [symbols.get(n) for n in ("___CTOR_LIST__", "___DTOR_LIST__")]
    if None in ctors:
        report.fault("no ___CTOR_LIST__ and ___DTOR_LIST__ symbols: is the DLL stripped?")
    elif ctors[1] - ctors[0] != 2 * pe.pointer_size:
        report.fault("static constructors, which no start-up code runs (%d bytes of __CTOR_LIST__)"
                     % (ctors[1] - ctors[0]))
    tls = re.search(r"^Entry 9 ([0-9a-fA-F]+) ([0-9a-fA-F]+) Thread Storage Directory", header, re.M)
    if tls and int(tls.group(1), 16) != 0:
        report.fault("a TLS directory, whose callbacks and data only a runtime would need")
    return ["entry point %s, no static constructor, no TLS directory" % main]


# The library's own stand-ins for the C library's functions (runtime.cpp).
OWN_RUNTIME = ("memcpy", "memmove", "memset", "memcmp", "memchr", "strlen", "__popcountsi2", "__popcountdi2")


def check_own_runtime(tool, pe, report):
    """Faults for a stand-in that calls out or jumps outside itself: a
    compiler that recognised its loop would have made it call itself."""
    prefix = "_" if pe.pointer_size == 4 else ""
    wanted = {prefix + name for name in OWN_RUNTIME}
    found, current = set(), None
    for line in objdump(tool, "-d", "--no-show-raw-insn", "-j", ".text", pe.path).splitlines():
        m = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if m:
            current = m.group(1) if m.group(1) in wanted else None
            if current:
                found.add(current)
            continue
        if current is None or not line.strip():
            continue
        m = re.match(r"^\s*[0-9a-f]+:\s+(\S+)\s*(.*)$", line)
        if not m:
            continue
        mnemonic, operands = m.group(1), m.group(2)
        target = re.search(r"<([^+>]+)", operands)
        if mnemonic.startswith("call") or (mnemonic.startswith("j") and (not target or target.group(1) != current)):
            report.fault("%s leaves itself: %s %s" % (current, mnemonic, operands))
    report.fault("stand-ins missing", sorted(wanted - found))
    return ["%s call nothing" % ", ".join(sorted(found))]


# --- code ----------------------------------------------------------------

# GL prototypes in glext.h, WGL ones in wglext.h.
PROTOTYPES = (
    re.compile(r"^GLAPI\s+(?P<result>[^;(]*?)\s*\bAPIENTRY\s+(?P<name>gl\w+)\s*\((?P<params>[^;]*)\)\s*;", re.M),
    re.compile(r"^(?P<result>[^;()#\n]*?)\s*\bWINAPI\s*(?P<name>wgl\w+)\s*\((?P<params>[^;]*)\)\s*;", re.M),
)


def read_prototypes(headers):
    """{name: (result text, parameter text)} of every prototype in the headers."""
    found = {}
    for path in headers:
        with open(path, encoding="latin-1") as f:
            text = f.read()
        for pattern in PROTOTYPES:
            for m in pattern.finditer(text):
                found.setdefault(m.group("name"), (m.group("result").strip(), m.group("params")))
    return found


def base_type(text):
    """"const GLuint64" -> "GLuint64"; "unsigned int" stays."""
    return " ".join(w for w in re.findall(r"[A-Za-z_]\w*", text) if w != "const")


def argument_units(prototypes, names):
    """4-byte argument units of each name's prototype on 32-bit Windows."""
    units = {}
    for name in names:
        total = 0
        for p in prototypes[name][1].split(","):
            p = p.strip()
            if p in ("", "void"):
                continue
            if "*" in p or "[" in p:
                total += 1
                continue
            words = base_type(p).rsplit(" ", 1)  # the type, then the parameter's name
            if len(words) != 2 or words[0] not in TYPE_UNITS:
                sys.exit("check_dll: %s: no stack size known for parameter %r" % (name, p))
            total += TYPE_UNITS[words[0]]
        units[name] = total
    return units


def result_zeros(prototypes, names):
    """Where each name's empty slot must put the zero of its result on 32-bit."""
    zeros = {}
    for name in names:
        result = prototypes[name][0]
        if "*" in result:
            zeros[name] = "Word"
        elif base_type(result) in RESULT_ZEROS:
            zeros[name] = RESULT_ZEROS[base_type(result)]
        else:
            sys.exit("check_dll: %s: no place known for the zero of a %r" % (name, result))
    return zeros


def prototypes_of(headers, names):
    prototypes = read_prototypes(headers)
    missing = [n for n in names if n not in prototypes]
    if missing:
        sys.exit("check_dll: no prototype in %s for %s" % (" or ".join(headers), ", ".join(missing)))
    return prototypes


PREFIXES = re.compile(r"^(?:(?:rex(?:\.\w+)?|data16|addr32|cs|ds|ss|es|notrack|bnd|rep|repz|repnz)\s+)+")
INSN = re.compile(r"^\s*([0-9a-f]+):\t(.*)$")


def read_code(tool, path):
    """{address: (mnemonic, operands, comment)} for .text, and {address: the
    next instruction's address}."""
    insns = {}
    for line in objdump(tool, "-d", "--no-show-raw-insn", "-j", ".text", path).splitlines():
        m = INSN.match(line)
        if not m:
            continue
        body, _, comment = m.group(2).partition("#")
        body = PREFIXES.sub("", body.strip())
        mnemonic, _, operands = body.partition(" ")
        insns[int(m.group(1), 16)] = (mnemonic, operands.strip(), comment.strip())
    order = sorted(insns)
    return insns, {a: b for a, b in zip(order, order[1:])}


def jump_through_memory(insn):
    """The address a 'jmp *memory' reads its target from, or None for any
    other instruction: a jump through a register, or one whose operand
    depends on a register, included."""
    mnemonic, operands, comment = insn
    if not mnemonic.startswith("jmp") or not operands.startswith("*") or operands.startswith("*%"):
        return None
    operand = operands[1:]
    if operand.endswith("(%rip)") and comment:
        return int(comment.split()[0], 16)
    if re.fullmatch(r"0x[0-9a-f]+", operand):
        return int(operand, 16)
    return None


# The instructions before the return of each stub an empty slot may hold, by
# where it puts the zero. Anything else might not return zero, or touch more
# than it must: no call, no frame, no other register.
STUB_BODIES = {
    4: {"Word": [("xor", "%eax,%eax")],
        "Int64": [("xor", "%eax,%eax"), ("xor", "%edx,%edx")],
        "Float": [("fldz", "")]},
    8: {"Word": [("xor", "%eax,%eax")],
        "Float": [("xorps", "%xmm0,%xmm0")]},
}


def empty_slot_stub(insns, following, address, word):
    """(where it puts the zero, bytes it pops) of the stub at `address`, or
    None if it is not exactly one of the stubs above."""
    body = []
    while len(body) < 3:
        insn = insns.get(address)
        if insn is None:
            return None
        mnemonic, operands, _ = insn
        if mnemonic.startswith("ret"):
            pops = int(operands.lstrip("$"), 16) if operands else 0
            for zero, wanted in STUB_BODIES[word].items():
                if sorted(body) == sorted(wanted):
                    return zero, pops
            return None
        body.append(({"xorl": "xor"}.get(mnemonic, mnemonic), operands))
        address = following.get(address)
    return None


def read_words(tool, pe, address, count):
    """`count` pointer-sized words of the image from `address`, as the file
    holds them before the loader relocates anything; None outside sections
    with contents."""
    section = pe.section_of(address)
    if section is None or not section["contents"]:
        return None
    end = address + count * pe.pointer_size
    dump = objdump(tool, "-s", "-j", section["name"], "--start-address=%#x" % address,
                   "--stop-address=%#x" % end, pe.path)
    data = bytearray()
    for line in dump.splitlines():
        m = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{2,8} ?){1,4})", line)
        if m:
            data += bytes.fromhex(m.group(2).replace(" ", ""))
    if len(data) < end - address:
        return None
    w = pe.pointer_size
    return [int.from_bytes(data[i * w:(i + 1) * w], "little") for i in range(count)]


def check_code(tool, pe, library, forwarders, units, zeros):
    report = Report()
    insns, following = read_code(tool, pe.path)
    by_name = pe.exports_by_name()
    word = pe.pointer_size
    wide = word == 8
    faults = collections.defaultdict(list)

    slots = []
    for name in forwarders:
        rva = by_name.get(name)
        slot = None if rva is None else jump_through_memory(insns.get(pe.image_base + rva, ("", "", "")))
        if rva is None:
            faults["not exported"].append(name)
        elif slot is None:
            faults["does not open with a jump through a static slot"].append(
                "%s (%s)" % (name, " ".join(insns.get(pe.image_base + rva, ("nothing",))[:2])))
        slots.append(slot)
    for fault, names in sorted(faults.items()):
        report.fault(fault, names)
    if None in slots:
        return report.finish("code", [])

    # Each forwarder jumps through its own slot: one cell per entry, in table order.
    report.fault("slots not one after another in table order",
                 ["%s (%#x)" % (n, s) for i, (n, s) in enumerate(zip(forwarders, slots))
                  if s != slots[0] + i * word])
    section = pe.section_of(slots[0])
    if section is None or not section["writable"] or not section["contents"] or slots[0] % word:
        report.fault("the slots do not lie aligned in writable, initialised data (%#x, section %s)"
                     % (slots[0], section and section["name"]))
        return report.finish("code", [])
    # The loader must fix every initial slot up when the image moves.
    report.fault("slots without a base relocation",
                 [n for n, s in zip(forwarders, slots) if s - pe.image_base not in pe.relocations])

    # What each slot holds before the pass: a stub of the library's own. On
    # 64-bit rax holds a 64-bit integer whole, so the word stub serves it.
    initial = read_words(tool, pe, slots[0], len(slots))
    if initial is None:
        report.fault("the slots' initial contents cannot be read from the image")
        return report.finish("code", [])
    exported = set(pe.image_base + rva for rva in by_name.values() if rva is not None)
    stubs, histogram, kinds = {}, collections.Counter(), collections.Counter()
    for name, stub in zip(forwarders, initial):
        if stub not in stubs:
            stubs[stub] = empty_slot_stub(insns, following, stub, word)
        if stubs[stub] is None:
            faults["empty slot does not hold a stub that only zeroes the result and returns"].append(
                "%s (%#x)" % (name, stub))
            continue
        zero, pops = stubs[stub]
        if stub in exported:
            faults["empty slot holds an export"].append(name)
        expected_zero = "Word" if wide and zeros[name] == "Int64" else zeros[name]
        if zero != expected_zero:
            faults["empty slot's stub puts the zero in the wrong place"].append(
                "%s (%s, expected %s)" % (name, zero, expected_zero))
        expected = 0 if wide else 4 * units[name]
        if pops != expected:
            faults["empty slot's stub pops the wrong number of bytes"].append(
                "%s (ret %d, expected %d)" % (name, pops, expected))
        histogram[pops // 4] += 1
        kinds[zero] += 1
    for fault, names in sorted(faults.items()):
        report.fault(fault, names)

    # The figures that pin the headers' reading down.
    pinned_kinds = collections.Counter(library.zero_kinds)
    if wide:
        pinned_kinds["Word"] += pinned_kinds.pop("Int64", 0)
    if collections.Counter(zeros.values()) != collections.Counter(library.zero_kinds):
        report.fault("result types read from the headers: %s, expected %s"
                     % (dict(collections.Counter(zeros.values())), library.zero_kinds))
    if kinds != pinned_kinds:
        report.fault("zeros of the empty slots' stubs: %s, expected %s" % (dict(kinds), dict(pinned_kinds)))
    stub_kinds = collections.Counter(z for z, _ in filter(None, stubs.values()))
    summary = ["%d forwarders: each a single jump through its own slot, the slots one after another "
               "in table order in %s, each with a base relocation" % (len(forwarders), section["name"]),
               "empty slots hold %d stubs of the library's, none exported: %s"
               % (len(stubs), ", ".join("%d %s (%s; ret%s) for %d entries"
                                        % (stub_kinds[z], z, "; ".join(" ".join(i).strip() for i in body),
                                           "" if wide else " $N", kinds[z])
                                        for z, body in STUB_BODIES[word].items() if kinds[z]))]
    if not wide:
        parsed = collections.Counter(units[n] for n in forwarders)
        if parsed != collections.Counter(library.unit_histogram):
            report.fault("argument units parsed from the headers: histogram %s, expected %s"
                         % (dict(sorted(parsed.items())), library.unit_histogram))
        if histogram != collections.Counter(library.unit_histogram):
            report.fault("units popped by the empty slots' stubs: histogram %s, expected %s"
                         % (dict(sorted(histogram.items())), library.unit_histogram))
        summary.append("each stub pops 4 x units of the prototype; units histogram "
                       + ", ".join("%d:%d" % kv for kv in sorted(histogram.items())))
    return report.finish("code", summary)


# --- probe ---------------------------------------------------------------

def referenced_addresses(operands, comment):
    """The absolute addresses an instruction names: 0x... operands on 32-bit,
    the target objdump works out for a RIP-relative one on 64-bit."""
    found = set(int(v, 16) for v in re.findall(r"(?<![$\w])0x([0-9a-f]+)", operands))
    if comment and re.fullmatch(r"(?:0x)?[0-9a-f]+", comment.split()[0]):
        found.add(int(comment.split()[0], 16))
    return found


def check_probe(tool, pe, library, called):
    report, summary = check_imports(pe, PROGRAM_DLLS | {library.dll}, {library.dll},
                                    {library.dll: set(called)})
    # A call through the import address table reads the entry (call *entry,
    # or a load of it into a register). An import thunk is a jmp *entry that
    # the linker may bring along from the import library: a caller must not
    # call it.
    insns, _ = read_code(tool, pe.path)
    readers = collections.defaultdict(list)
    direct_targets = set()
    for address, (mnemonic, operands, comment) in insns.items():
        for target in referenced_addresses(operands, comment):
            readers[target].append((address, mnemonic))
        m = re.match(r"^([0-9a-f]+) <", operands)
        if m and (mnemonic.startswith("call") or mnemonic.startswith("j")):
            direct_targets.add(int(m.group(1), 16))
    unread, thunked = [], []
    for name in sorted(called):
        rva = pe.import_slots.get((library.dll, name))
        users = readers.get(pe.image_base + rva, []) if rva is not None else []
        thunks = set(address for address, mnemonic in users if mnemonic.startswith("jmp"))
        if len(users) == len(thunks):
            unread.append(name)
        if thunks & direct_targets:
            thunked.append(name)
    report.fault("called names whose import address table entry no call reads", unread)
    report.fault("called names called through an import thunk (a jmp through the entry)", thunked)
    summary.append("%d calls read their import address table entries, none through an import thunk"
                   % len(called))
    return report.finish("probe", summary)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--objdump", required=True)
    ap.add_argument("--dll")
    ap.add_argument("--library", help="Brisel or Brisel46 (default: the DLL's file name)")
    ap.add_argument("--gen", help="directory of the table's lists and presence_flags.txt")
    ap.add_argument("--prototypes", "--glext", action="append", default=[],
                    help="a Khronos header (glext.h, wglext.h) whose prototypes give each forwarder's "
                         "argument size and result type; the registry's headers for Brisel46 by default")
    ap.add_argument("--exe", help="probe: the program linked with the import library")
    ap.add_argument("--call", action="append", default=[], help="probe: a name it calls")
    ap.add_argument("check", choices=("exports", "imports", "code", "probe"))
    opts = ap.parse_args()
    library = library_named(opts.library or opts.dll or "Brisel")

    if opts.check == "probe":
        return check_probe(opts.objdump, PeFile(opts.objdump, opts.exe), library, opts.call)

    pe = PeFile(opts.objdump, opts.dll)
    forwarders, flags = expected_lists(opts.gen, library)
    headers = opts.prototypes or list(library.default_headers)
    if opts.check == "imports":
        report, summary = check_imports(pe, WINDOWS_DLLS | {DRIVER_DLL}, {DRIVER_DLL},
                                        {DRIVER_DLL: library.driver_imports, "ntdll.dll": NTDLL_IMPORTS})
        summary += check_start_up(opts.objdump, pe, report)
        summary += check_own_runtime(opts.objdump, pe, report)
        return report.finish("imports", summary)
    if opts.check == "exports":
        declared = set(read_prototypes(headers)) if library.every_prototype else None
        glad = ((), ())
        if library.has_glad_exports:
            glad = glad_exports(os.path.join(os.path.dirname(os.path.abspath(opts.gen)),
                                             "include", "brisel-glad", "glad"))
        return check_exports(pe, library, forwarders, flags, declared, glad)
    if not headers:
        sys.exit("check_dll: the code check needs --prototypes")
    prototypes = prototypes_of(headers, forwarders)
    return check_code(opts.objdump, pe, library, forwarders, argument_units(prototypes, forwarders),
                      result_zeros(prototypes, forwarders))


if __name__ == "__main__":
    sys.exit(main())
