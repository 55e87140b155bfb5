#!/usr/bin/env python3
"""The checking mode's wrappers in a built DLL, read from its symbols.

    check_checking_wrappers.py NM DLL DEF OPENGL32_IMPORT_LIBRARY

Every GL function of the table has a wrapper and no WGL function has one,
and every OpenGL 1.0/1.1 function of opengl32.dll has one. On 32-bit Windows
the compiler decorates each stdcall wrapper with the bytes it pops (@N): they
must be the export's (the DEF file's @N) and opengl32.dll's own, so that a
wrapper in a slot or an import address table leaves the caller's stack as the
driver would.
"""

import re
import subprocess
import sys

# The wrappers have internal linkage: _ZN12_GLOBAL__N_1<length>Checked_<name>E<parameters>[@<bytes>].
WRAPPER = re.compile(r" t _*ZN12_GLOBAL__N_1(\d+)(Checked_[\w@]+)$")


def main():
    nm, dll, def_file, opengl32 = sys.argv[1:5]
    symbols = subprocess.run([nm, dll], capture_output=True, text=True, check=True).stdout.splitlines()
    wrappers = {}
    for line in symbols:
        m = WRAPPER.search(line)
        if not m:
            continue
        length, rest = int(m.group(1)), m.group(2)
        name, after = rest[len("Checked_"):length], rest[length:]
        if after.startswith("ENKUl") or "Ul" in after[:4]:
            continue  # the report of a wrapper, not the wrapper
        bytes32 = re.search(r"@(\d+)$", after)
        wrappers[name] = int(bytes32.group(1)) if bytes32 else None
    exports = {}
    for line in open(def_file, encoding="utf-8"):
        m = re.match(r"\s+((?:gl|wgl)\w+?)(?:@(\d+))? @\d+$", line)
        if m:
            exports[m.group(1)] = int(m.group(2)) if m.group(2) else None
    own = {}
    for line in subprocess.run([nm, opengl32], capture_output=True, text=True, check=True).stdout.splitlines():
        m = re.search(r" T _?(gl[A-Z]\w*?)(?:@(\d+))?$", line)
        # glDebugEntry: an export of opengl32.dll that is no GL function.
        if m and m.group(1) != "glDebugEntry":
            own[m.group(1)] = int(m.group(2)) if m.group(2) else None
    utilities = {"glExtensionSupported", "glGetErrorX", "glVersion", "glVendor", "glRenderer",
                 "glLookUpEveryFunction", "glSetErrorReportCallback", "glBreakOnErrorReport"}
    table = {n: b for n, b in exports.items() if n not in utilities and not n.startswith("Has")}
    faults = []
    gl = {n for n in table if n.startswith("gl")}
    missing = sorted(n for n in gl | set(own) if n not in wrappers)
    if missing:
        faults.append("GL functions without a wrapper (%d): %s" % (len(missing), ", ".join(missing[:10])))
    wgl = sorted(n for n in wrappers if n.startswith("wgl"))
    if wgl:
        faults.append("WGL functions with a wrapper (%d): %s" % (len(wgl), ", ".join(wgl[:10])))
    stray = sorted(n for n in wrappers if n not in table and n not in own)
    if stray:
        faults.append("wrappers of no function (%d): %s" % (len(stray), ", ".join(stray[:10])))
    popped = sorted("%s (@%s, the export @%s)" % (n, b, table.get(n, own.get(n)))
                    for n, b in wrappers.items() if b != table.get(n, own.get(n)))
    if popped:
        faults.append("wrappers that pop other bytes than their function (%d): %s"
                      % (len(popped), ", ".join(popped[:10])))
    for fault in faults:
        print("FAIL checking wrappers: " + fault)
    if not faults:
        print("checking wrappers: %d, one for each of the table's %d GL functions and opengl32.dll's %d; "
              "each pops what its function pops" % (len(wrappers), len(gl), len(own)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
