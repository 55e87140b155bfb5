#!/usr/bin/env python3
"""Checks that the import library offers every export under the symbol a
caller's compiler emits for it.

    check_import_library.py NM DEF_FILE IMPORT_LIBRARY SYMBOL_PREFIX [--prototypes HEADER ...]

A caller compiled against glext.h's stdcall prototypes on 32-bit Windows
refers to _glUseProgram@4, so each name of the module definition file, @N
and all, must be a symbol of the import library (after SYMBOL_PREFIX, "_"
on 32-bit and empty on 64-bit), both as the thunk and as __imp_. With the
Khronos headers' prototypes, each 32-bit @N must also be the argument bytes
of the function's prototype there, read apart from the generator that wrote
the definition file: a wrong N is a link error in every caller.
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_dll import argument_units, read_prototypes  # noqa: E402


def decoration_faults(exports, headers):
    """The exports whose @N is not what the headers' prototypes give."""
    prototypes = read_prototypes(headers)
    faults = []
    for export in exports:
        name, at, size = export.partition("@")
        if name not in prototypes:
            if at:
                faults.append("%s: decorated, but no prototype declares it" % export)
            continue
        expected = 4 * argument_units(prototypes, [name])[name]
        if not at or int(size) != expected:
            faults.append("%s: the prototype's arguments take %d bytes" % (export, expected))
    return faults


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("nm")
    ap.add_argument("def_file")
    ap.add_argument("library")
    ap.add_argument("prefix", help='"_" on 32-bit, "" on 64-bit')
    ap.add_argument("--prototypes", action="append", default=[],
                    help="32-bit: a Khronos header whose prototypes give each @N")
    opts = ap.parse_args()
    with open(opts.def_file, encoding="utf-8") as f:
        text = f.read().split("EXPORTS", 1)[1]
    rows = re.findall(r"^\s+(\S+)\s+@\d+( DATA)?\s*$", text, re.M)
    exports = [name for name, _ in rows]
    # A variable is reached through __imp_ alone: a thunk would jump into data.
    data = {name for name, marker in rows if marker}
    listing = subprocess.run([opts.nm, opts.library], capture_output=True, text=True, check=True).stdout
    # GNU nm marks an import's __imp_ symbol I, llvm-nm a variable's D.
    symbols = set(re.findall(r"^[0-9a-f]+ [TID] (\S+)$", listing, re.M))

    prefix = opts.prefix
    missing = [name for name in exports
               if "__imp_" + prefix + name not in symbols or (name not in data) != (prefix + name in symbols)]
    for name in missing[:20]:
        if name in data:
            print(f"{opts.library}: the variable {name} is not __imp_{prefix + name} alone", file=sys.stderr)
        else:
            print(f"{opts.library}: no symbol {prefix + name} for the export {name}", file=sys.stderr)
    if missing:
        print(f"{len(missing)} of {len(exports)} exports cannot be linked to", file=sys.stderr)

    decorations = decoration_faults(exports, opts.prototypes) if opts.prototypes and prefix else []
    for fault in decorations[:20]:
        print(f"{opts.def_file}: {fault}", file=sys.stderr)
    if decorations:
        print(f"{len(decorations)} of {len(exports)} exports are decorated wrongly", file=sys.stderr)
    if missing or decorations or not exports:
        return 1
    decorated = "[@N]" if prefix else ""
    print(f"{os.path.basename(opts.library)}: {len(exports) - len(data)} functions, each as {prefix}name{decorated} "
          f"and __imp_{prefix}name{decorated}" + (f", {len(data)} variables as __imp_{prefix}name alone" if data else "")
          + (", every @N the prototype's argument bytes" if opts.prototypes and prefix else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main())
