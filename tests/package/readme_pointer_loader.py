#!/usr/bin/env python3
"""Compiles the README's pointer-loader example as an application would.

    readme_pointer_loader.py --readme README.md --include DIR --lib DIR
                             --cc CC --cxx CXX [--flag OPTION ...] --work DIR

The C blocks of the README's section "Coming from a pointer loader" each
begin with a comment naming their file (gl_later.h, gl_later.c). They are
written out as they stand, with a main of the test's own that calls every
function their headers declare and reads every pointer they share, then
compiled as C and as C++ under -Wall -Wextra -Wcast-function-type -Werror
against the installed brisel.h, and linked against the installed Brisel with
opengl32: one definition of each pointer, however many files include the
header.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys

SECTION = "## Coming from a pointer loader"
WARNINGS = ["-Wall", "-Wextra", "-Wcast-function-type", "-Werror"]


def readme_files(readme):
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^%s\n(.*?)(?=^## |\Z)" % re.escape(SECTION), text, re.M | re.S)
    if not m:
        sys.exit("readme_pointer_loader: the README has no section %r" % SECTION)
    files = {}
    for block in re.findall(r"^```c\n(.*?)^```", m.group(1), re.M | re.S):
        name = re.match(r"/\* (\w+\.[ch]) \*/", block)
        if name:
            files[name.group(1)] = block
    if not any(n.endswith(".h") for n in files) or not any(n.endswith(".c") for n in files):
        sys.exit("readme_pointer_loader: the README's section %r has no header and source file, "
                 "each a C block beginning /* name */; it has %s" % (SECTION, sorted(files)))
    return files


def test_main(files):
    """A main that includes the README's headers, calls their loaders, reads their pointers."""
    headers = sorted(n for n in files if n.endswith(".h"))
    text = "".join(files[h] for h in headers)
    loaders = re.findall(r"^void (\w+)\(void\);", text, re.M)
    pointers = re.findall(r"^extern PFN\w+ (\w+);", text, re.M)
    if not loaders or not pointers:
        sys.exit("readme_pointer_loader: the README's headers declare no loader or no shared pointer")
    lines = ['#include "%s"' % h for h in headers]
    lines += ["", "int main(void)", "{"]
    lines += ["    %s();" % loader for loader in loaders]
    lines += ["    return (int)glCreateProgram() + %s;" % " + ".join("(%s != 0)" % p for p in pointers), "}", ""]
    return "\n".join(lines), loaders, pointers


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    return done.returncode == 0, done.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--readme", required=True)
    ap.add_argument("--include", required=True, help="the installed include folder")
    ap.add_argument("--lib", required=True, help="the installed folder of libBrisel.dll.a")
    ap.add_argument("--cc", required=True)
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--flag", action="append", default=[], help="an option both compilers need")
    ap.add_argument("--work", required=True)
    opts = ap.parse_args()
    opts.include, opts.lib = os.path.abspath(opts.include), os.path.abspath(opts.lib)

    files = readme_files(opts.readme)
    main_text, loaders, pointers = test_main(files)
    work = os.path.abspath(opts.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name, text in list(files.items()) + [("test_main.c", main_text)]:
        with open(os.path.join(work, name), "w") as f:
            f.write(text)
    sources = sorted(n for n in files if n.endswith(".c")) + ["test_main.c"]

    faults = []
    for label, compiler, language in (("C", opts.cc, []), ("C++", opts.cxx, ["-x", "c++"])):
        objects = []
        for source in sources:
            obj = "%s.%s.o" % (source, "cpp" if language else "c")
            ok, said = run([compiler, *opts.flag, *WARNINGS, "-I" + opts.include, *language, "-c", source,
                            "-o", obj], work)
            if not ok:
                faults.append("%s: %s does not compile cleanly:\n%s" % (label, source, said))
            objects.append(obj)
        if faults:
            continue
        program = "readme_%s.exe" % ("cpp" if language else "c")
        ok, said = run([compiler, *opts.flag, *objects, "-L" + opts.lib, "-lBrisel", "-lopengl32", "-o", program],
                       work)
        if not ok:
            faults.append("%s: the README's files do not link:\n%s" % (label, said))
        else:
            print("%s: %s compile under %s and link; %s, sharing %s" % (
                label, ", ".join(sorted(files)), " ".join(WARNINGS), ", ".join(loaders), ", ".join(pointers)))
    for fault in faults:
        print("FAIL: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
