#!/usr/bin/env python3
"""Checks that the import library offers every export under the symbol a
caller's compiler emits for it.

    check_import_library.py NM DEF_FILE IMPORT_LIBRARY SYMBOL_PREFIX

A caller compiled against glext.h's stdcall prototypes on 32-bit Windows
refers to _glUseProgram@4, so each name of the module definition file, @N
and all, must be a symbol of the import library (after SYMBOL_PREFIX, "_"
on 32-bit and empty on 64-bit), both as the thunk and as __imp_.
"""

import re
import subprocess
import sys


def main():
    if len(sys.argv) != 5:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    nm, def_file, library, prefix = sys.argv[1:]
    with open(def_file, encoding="utf-8") as f:
        text = f.read().split("EXPORTS", 1)[1]
    exports = re.findall(r"^\s+(\S+)\s+@\d+", text, re.M)
    listing = subprocess.run([nm, library], capture_output=True, text=True, check=True).stdout
    symbols = set(re.findall(r"^[0-9a-f]+ [TI] (\S+)$", listing, re.M))

    missing = [name for name in exports
               if prefix + name not in symbols or "__imp_" + prefix + name not in symbols]
    for name in missing[:20]:
        print(f"{library}: no symbol {prefix + name} for the export {name}", file=sys.stderr)
    if missing:
        print(f"{len(missing)} of {len(exports)} exports cannot be linked to", file=sys.stderr)
    return 1 if missing or not exports else 0


if __name__ == "__main__":
    sys.exit(main())
