#!/usr/bin/env python3
"""The release bundle as a Windows developer gets it.

    bundle_test.py unpack ZIP DIR
    bundle_test.py contents ZIP DIR --version V --source ROOT --registry DIR --khrplatform FILE
    bundle_test.py checksums ZIP --source ROOT --work DIR
    bundle_test.py readme DIR
    bundle_test.py links DIR --source ROOT
    bundle_test.py same-commands DIR --source ROOT --version V
    bundle_test.py sizes DIR --source ROOT
    bundle_test.py notices DIR --source ROOT
    bundle_test.py cmake x86|x64 DIR --library L --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py readme-cmake x86|x64 DIR --library L --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py examples x86|x64 DIR --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py mingw x86|x64 DIR --library L --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py pkg-config x86|x64 DIR --library L --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py cmake-root-only x86|x64 DIR --source ROOT --work DIR --version V
    bundle_test.py cmake-msvc x86|x64 DIR --source ROOT --work DIR --version V
    bundle_test.py glad-mingw x86|x64 DIR --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py glad-msvc-includes x86|x64 DIR --source ROOT --work DIR
    bundle_test.py reproducible ZIP --source ROOT --work DIR

DIR is the unpacked bundle's top folder. contents checks that it holds
exactly the files a developer needs, for both libraries and both
architectures, as built. The consumers are the package tests' program
(tests/package/consumer), built from the bundle alone against library L
(Brisel, or Brisel46, for which it makes a core-profile context): a CMake
project through find_package with CMAKE_PREFIX_PATH at the bundle, the
bundle README's CMake lines (no system library named: the target brings
them), and the bundle README's two MinGW commands, with the bundle's folders
in place of <bundle>: a plain compile and link, and the same with the flags
of the bundle's pkg-config file. Each runs under Wine with the bundle's DLL
beside it. examples builds the bundle's examples with the project it ships,
as its README says, and checks the pictures they draw.
cmake-root-only configures and builds the CMake consumer with a toolchain
file whose packages are found only below its root path, in each way the
README names. cmake-msvc configures a project with clang in MSVC mode and
checks that the package gives it Brisel.lib, Brisel46.lib and the Khronos
headers. checksums runs the README's commands that check the zip and
SHA256SUMS.txt; readme checks the bundle README's counts of functions
against docs/functions.md and docs/functions46.md; links, that its links
and the files it names resolve inside the bundle; same-commands, that the
source README gives the same Visual Studio, MinGW and CMake commands; sizes,
that the source README's sizes of the DLLs are theirs; notices, that
THIRD-PARTY-NOTICES.txt holds each third-party header's licence.
glad-mingw builds a glad program (tests/glad/glad_variables.c) unchanged
with the MinGW command of the README's migration steps and runs it;
glad-msvc-includes checks that the README's Visual Studio glad line names
the folders the MSVC-mode glad program is then built with.
"""

import argparse
import hashlib
import os
import re
import shlex
import shutil
import subprocess
import sys
import zipfile

ARCHES = {
    # MinGW triple, toolchain file
    "x86": ("i686-w64-mingw32", "mingw-i686.cmake"),
    "x64": ("x86_64-w64-mingw32", "mingw-x86_64.cmake"),
}
MSVC_TRIPLES = {"x86": "i686-pc-windows-msvc", "x64": "x86_64-pc-windows-msvc"}

# clang in MSVC mode as a CMake compiler; its checks build static libraries,
# as there is no MSVC runtime to link a program against. CMake enables the
# resource compiler with clang in MSVC mode and looks for a plain llvm-rc,
# which only Debian's unversioned llvm package gives; llvm-15 has llvm-rc-15.
MSVC_TOOLCHAIN = """set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang-15)
set(CMAKE_C_COMPILER_TARGET {triple})
set(CMAKE_LINKER lld-link-15)
set(CMAKE_RC_COMPILER llvm-rc-15)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
"""

# A cross toolchain as many projects write it: packages only below the root path.
ROOT_ONLY_TOOLCHAIN = """include({toolchain})
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
{extra}
"""

LIBRARIES = ("Brisel", "Brisel46")
# The program consumer.c becomes for each library, in the CMake consumer project.
CONSUMER_PROGRAMS = {"Brisel": "consumer", "Brisel46": "consumer46"}

# Everything the bundle holds, and nothing else: whatever the source tree's
# include/ holds, the Khronos headers the headers include (Visual Studio has
# none), each library's list of functions, the examples with their project
# and the header that writes their pictures, the licences, and for each
# architecture both DLLs, their import libraries for Visual Studio and MinGW,
# their pkg-config files and the one CMake package of both.
SHARED_FILES = [
    "LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "README.md", "CHANGELOG.md", "SHA256SUMS.txt",
    "docs/functions.md", "docs/functions46.md",
    "include/khronos/GL/glext.h", "include/khronos/GL/wglext.h", "include/khronos/KHR/khrplatform.h",
    "examples/CMakeLists.txt", "examples/stb_image_write.h",
]
PER_LIBRARY_FILES = [
    "bin/{a}/{L}.dll", "lib/{a}/{L}.lib", "lib/{a}/lib{L}.dll.a", "lib/{a}/pkgconfig/{l}.pc",
]
PER_ARCH_FILES = [
    "bin/{a}/brisel-info.exe",
    "lib/cmake/Brisel-{a}/BriselConfig.cmake", "lib/cmake/Brisel-{a}/BriselConfigVersion.cmake",
    "lib/cmake/Brisel-{a}/BriselTargets.cmake", "lib/cmake/Brisel-{a}/BriselTargets-release.cmake",
]
# Shipped files that are a source's own, byte for byte, besides include/ and
# the examples' programs: (in the bundle, in the sources).
SOURCE_FILES = [
    ("docs/functions.md", "docs/functions.md"), ("docs/functions46.md", "docs/functions46.md"),
    ("LICENSE.txt", "LICENSE"), ("README.md", "docs/bundle-readme.md"), ("CHANGELOG.md", "CHANGELOG.md"),
]
# The Khronos registry's headers, which brisel46.h was generated from: (in the bundle, in the registry).
REGISTRY_FILES = [("include/khronos/GL/glext.h", "GL/glext.h"), ("include/khronos/GL/wglext.h", "GL/wglext.h")]


def source_files(source):
    """(in the bundle, in the sources) of every shipped file that is a
    source's own: everything under include/, the examples' programs, and
    SOURCE_FILES."""
    pairs = [("include/" + f, "include/" + f) for f in files_under(os.path.join(source, "include"))]
    pairs += [("examples/" + f, "examples/" + f) for f in example_programs(source)]
    return pairs + SOURCE_FILES


def example_programs(source):
    return sorted(f for f in os.listdir(os.path.join(source, "examples")) if f.endswith(".c"))


def expected_files(source):
    files = list(SHARED_FILES) + [shipped for shipped, _ in source_files(source) if shipped not in SHARED_FILES]
    for a in ARCHES:
        files += [p.format(a=a) for p in PER_ARCH_FILES]
        files += [p.format(a=a, L=L, l=L.lower()) for L in LIBRARIES for p in PER_LIBRARY_FILES]
    return sorted(files)


def fail(text):
    print("FAIL: " + text)
    sys.exit(1)


def run(command, **kwargs):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True,
                          **kwargs)
    if done.returncode != 0:
        fail("%s exited with %d:\n%s" % (" ".join(command), done.returncode, done.stdout))
    return done.stdout


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_under(top):
    return sorted(os.path.relpath(os.path.join(d, n), top).replace(os.sep, "/")
                  for d, _, names in os.walk(top) for n in names)


def source_readme(opts):
    """The source tree's README.md."""
    return os.path.join(opts.source, "README.md")


def bundle_readme(opts):
    """The unpacked bundle's own README.md (docs/bundle-readme.md)."""
    return os.path.join(opts.dir, "README.md")


def readme_text(readme):
    with open(readme, encoding="utf-8") as f:
        return f.read()


def readme_section(readme, heading):
    """The README's text under a heading, up to the next heading of any level
    (a "#" in a fenced code block is no heading)."""
    text = re.sub(r"^```.*?^```", lambda m: m.group(0).replace("\n#", "\n "), readme_text(readme), flags=re.M | re.S)
    m = re.search(r"^%s\n(.*?)(?=^#)" % re.escape(heading), text + "\n#", re.M | re.S)
    if not m:
        fail("%s has no section %r" % (readme, heading))
    start = m.start(1)
    return readme_text(readme)[start:start + len(m.group(1))]


def command_blocks(section):
    """The indented command blocks of a README's section, each as its lines."""
    return [[line[4:] for line in block.splitlines()] for block in re.findall(r"(?:^    \S.*\n)+", section, re.M)]


def code_blocks(section, language):
    """The fenced code blocks of a README's section in a language."""
    return re.findall(r"^```%s\n(.*?)^```" % re.escape(language), section, re.M | re.S)


def readme_command(readme, heading, first_words):
    """The README's indented command block under heading that starts with first_words."""
    for lines in command_blocks(readme_section(readme, heading)):
        if lines[0].startswith(first_words):
            return "\n".join(lines)
    fail("%s's section %r has no command beginning %r" % (readme, heading, first_words))


def for_arch(command, arch, bundle):
    """A README command (written for x64) for arch, with the bundle in place of <bundle>."""
    if arch == "x86":  # "For 32-bit, i686-w64-mingw32-gcc and x86 in place of x64."
        command = command.replace("x86_64-w64-mingw32", "i686-w64-mingw32").replace("x64", "x86")
    return command.replace("<bundle>", bundle)


def run_under_wine(wine_run, program, dll=None, ok_line="consumer: ok"):
    """Runs a consumer program under Wine, with dll copied beside it first
    (None: a build step put it there)."""
    if dll is not None:
        shutil.copy(dll, os.path.dirname(program))
    done = subprocess.run([*wine_run, program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    sys.stdout.write(done.stdout)
    if done.returncode != 0 or ok_line not in done.stdout:
        fail("%s failed under Wine (exit code %d)" % (program, done.returncode))


# --- unpack, contents --------------------------------------------------------

def unpack(opts):
    shutil.rmtree(opts.dir, ignore_errors=True)
    parent = os.path.dirname(os.path.abspath(opts.dir))
    with zipfile.ZipFile(opts.zip) as archive:
        tops = {n.split("/")[0] for n in archive.namelist()}
        if tops != {os.path.basename(opts.dir)}:
            fail("the zip should hold one folder %s, it holds %s" % (os.path.basename(opts.dir), sorted(tops)))
        archive.extractall(parent)
    print("unpacked %s into %s" % (opts.zip, opts.dir))


def pe_header(path):
    """(machine, time stamp, number of symbols) from a PE file's COFF header."""
    with open(path, "rb") as f:
        data = f.read(4096)
    offset = int.from_bytes(data[60:64], "little")
    if data[offset:offset + 4] != b"PE\0\0":
        fail("%s is not a PE file" % path)
    coff = data[offset + 4:offset + 24]
    return (int.from_bytes(coff[0:2], "little"), int.from_bytes(coff[4:8], "little"),
            int.from_bytes(coff[12:16], "little"))


def contents(opts):
    faults = []
    top = opts.dir
    with open(opts.zip + ".sha256") as f:
        if f.read().split()[:2] != [sha256(opts.zip), os.path.basename(opts.zip)]:
            faults.append("%s.sha256 does not hold the zip's checksum" % opts.zip)

    with open(os.path.join(top, "SHA256SUMS.txt")) as f:
        sums = dict(reversed(line.rstrip("\n").split("  ", 1)) for line in f if line.strip())
    files = files_under(top)
    listed = sorted(sums)
    if listed != [f for f in files if f != "SHA256SUMS.txt"]:
        faults.append("SHA256SUMS.txt lists %s; the bundle holds %s" % (listed, files))
    faults += ["%s: checksum differs" % f for f in listed if f in files and sha256(os.path.join(top, f)) != sums[f]]

    expected = expected_files(opts.source)
    faults += ["missing %s" % f for f in expected if f not in files]
    faults += ["%s is in the bundle, but not among the files it should hold" % f for f in files if f not in expected]

    for shipped, source in [(f, os.path.join(opts.source, s)) for f, s in source_files(opts.source)] + \
                           [(f, os.path.join(opts.registry, r)) for f, r in REGISTRY_FILES] + \
                           [("include/khronos/KHR/khrplatform.h", opts.khrplatform),
                            ("examples/stb_image_write.h", opts.stb_image_write)]:
        if os.path.exists(os.path.join(top, shipped)) and sha256(source) != sha256(os.path.join(top, shipped)):
            faults.append("%s is not %s" % (shipped, source))

    machines = {"x86": 0x14C, "x64": 0x8664}
    for arch, machine in machines.items():
        for program in ["bin/%s/%s.dll" % (arch, L) for L in LIBRARIES] + ["bin/%s/brisel-info.exe" % arch]:
            path = os.path.join(top, program)
            if not os.path.exists(path):
                continue
            got_machine, stamp, symbols = pe_header(path)
            if got_machine != machine:
                faults.append("%s: machine %#x, not %#x" % (program, got_machine, machine))
            if stamp != 0:
                faults.append("%s: time stamp %d in the PE header" % (program, stamp))
            if symbols != 0:
                faults.append("%s: not stripped (it has a symbol table)" % program)
        for library in LIBRARIES:
            pc = os.path.join(top, "lib/%s/pkgconfig/%s.pc" % (arch, library.lower()))
            if os.path.exists(pc) and not re.search(r"^Version: %s$" % re.escape(opts.version), open(pc).read(), re.M):
                faults.append("%s does not state version %s" % (pc, opts.version))

    # Stripping leaves the export tables as the build's DLL checks saw them
    # (the library is the DLL's file name).
    for arch, (triple, _) in ARCHES.items():
        for library in LIBRARIES:
            dll = "bin/%s/%s.dll" % (arch, library)
            if not os.path.exists(os.path.join(top, dll)):
                continue
            done = subprocess.run([sys.executable, os.path.join(opts.source, "tests", "dll", "check_dll.py"),
                                   "--objdump", triple + "-objdump", "--dll", os.path.join(top, dll),
                                   "--gen", os.path.join(opts.source, "gen"), "exports"],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
            if done.returncode != 0:
                faults.append("%s: %s" % (dll, done.stdout))
        # and the hardening, read-only resources among it, which strip undoes.
        for program, options in [("%s.dll" % library, []) for library in LIBRARIES] + [("brisel-info.exe", ["--manifest"])]:
            done = subprocess.run([sys.executable, os.path.join(opts.source, "tests", "dll", "check_hardening.py"),
                                   "--version", opts.version, *options, os.path.join(top, "bin", arch, program)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
            if done.returncode != 0:
                faults.append("bin/%s/%s: %s" % (arch, program, done.stdout))

    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("contents: the %d files expected, checksums hold, both libraries for both architectures, stripped, "
          "no PE time stamps, hardened, the export tables as the DLL checks expect them" % len(files))
    return 0


def checksums(opts):
    """The README's commands that check the zip and its files, on a copy of dist/."""
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(os.path.join(opts.work, "dist"))
    for path in (opts.zip, opts.zip + ".sha256"):
        shutil.copy(path, os.path.join(opts.work, "dist"))
    # The download's check in "Getting Brisel", in the folder of the two
    # files, then the check of the zip and of its files in dist/.
    for heading, first_words, folder in [("## Getting Brisel", "sha256sum -c", "dist"),
                                         ("## The release bundle", "cd dist && sha256sum", ".")]:
        commands = readme_command(source_readme(opts), heading, first_words)
        said = run(["sh", "-e", "-c", commands], cwd=os.path.join(opts.work, folder))
        checked = [line for line in said.splitlines() if line.endswith(": OK")]
        if not checked or len(checked) != len(said.splitlines()):
            fail("the README's checksum commands said:\n" + said)
        print("checksums: the README's commands under %r check %d files:\n%s" % (heading, len(checked), commands))
    shutil.rmtree(opts.work, ignore_errors=True)
    return 0


def readme(opts):
    """The README's counts of exported functions are those of docs/functions.md
    and docs/functions46.md: each count of entry points, GL functions or
    exported forwarders is one of the two libraries' figures."""
    def words(path):
        with open(path, encoding="utf-8") as f:
            return " ".join(f.read().split())
    docs = words(os.path.join(opts.dir, "docs", "functions.md"))
    docs46 = words(os.path.join(opts.dir, "docs", "functions46.md"))
    text = words(os.path.join(opts.dir, "README.md"))
    m = re.search(r"exports (\d+) OpenGL functions .*?the (\d+) core functions of OpenGL 1\.2 to 2\.0 and "
                  r"(\d+) functions of (\d+) extensions", docs)
    m46 = re.search(r"exports (\d+) functions under their standard names: the (\d+) of `Brisel\.dll`.*?"
                    r"\((\d+) GL functions in all.*?every WGL extension function \((\d+)\)", docs46)
    flags = [re.search(r"- (\d+) presence flags", d) for d in (docs, docs46)]
    if not m or not m46 or not all(flags):
        fail("docs/functions.md or docs/functions46.md does not state its counts as expected")
    total, core, extension_functions, extensions = m.groups()
    total46, seed46, gl46, wgl46 = m46.groups()
    flag_count = flags[0].group(1)
    faults = []
    if seed46 != total or flags[1].group(1) != flag_count:
        faults.append("docs/functions46.md counts %s of Brisel's functions and %s presence flags, docs/functions.md "
                      "%s and %s" % (seed46, flags[1].group(1), total, flag_count))
    intro = ("the %s functions of OpenGL 1.2 to 2.0 and %s functions of %s ARB, EXT and vendor extensions "
             "(%s entry points)" % (core, extension_functions, extensions, total))
    if intro not in text:
        faults.append("the README does not say: " + intro)
    figures = {total: "Brisel's functions", total46: "Brisel46's functions", gl46: "Brisel46's GL functions"}
    for said, what in re.findall(r"\b(\d+) (entry points|GL functions|exported forwarders)\b", text):
        if said not in figures:
            faults.append("the README says %s %s; docs/functions.md and docs/functions46.md count %s"
                          % (said, what, ", ".join("%s %s" % kv for kv in figures.items())))
    faults += ["the README says %s presence flags, docs/functions.md %s" % (n, flag_count)
               for n in re.findall(r"\b(\d+) presence flags", text) if n != flag_count]
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("readme: Brisel %s functions, %s core and %s of %s extensions; Brisel46 %s functions, %s GL and %s WGL; "
          "%s presence flags, as docs/functions.md and docs/functions46.md say"
          % (total, core, extension_functions, extensions, total46, gl46, wgl46, flag_count))
    return 0


# --- the bundle's README, its notices ---------------------------------------

def heading_anchor(heading):
    """The anchor a Markdown renderer gives a heading, as GitHub makes it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


# Paths into the bundle that a README may name in backticks: a top folder of
# the bundle, then a file with an extension (folders may come and go with the
# source tree's include/, files named must be there).
BUNDLE_PATH = re.compile(r"^(?:<bundle>[\\/])?((?:include|bin|lib|docs|examples)(?:[\\/][\w.+-]+)*[\\/][\w+-]+\.\w+)$")


def links(opts):
    """Every link of the bundle's README resolves inside the unpacked bundle
    (a file, or a heading of the README), and every file it names by its
    path in the bundle is there."""
    readme = bundle_readme(opts)
    text = readme_text(readme)
    anchors = {heading_anchor(h) for h in re.findall(r"^#+ (.*)$", text, re.M)}
    faults = []
    targets = re.findall(r"\]\(([^)\s]+)\)", text)
    if not targets:
        faults.append("the bundle's README links nothing")
    for target in targets:
        if re.match(r"^\w+://", target):
            faults.append("%s leads out of the bundle" % target)
            continue
        path, _, anchor = target.partition("#")
        if path and not os.path.exists(os.path.join(opts.dir, path)):
            faults.append("the link %s: no %s in the bundle" % (target, path))
        elif not path and anchor not in anchors:
            faults.append("the link %s: no such heading" % target)
    named = set()
    for span in re.findall(r"`([^`\n]+)`", text) + [w for line in re.findall(r"^    (.*)$", text, re.M)
                                                     for w in line.split()]:
        m = BUNDLE_PATH.match(span.strip())
        if m:
            named.add(m.group(1).replace("\\", "/"))
    faults += ["the README names %s, which the bundle does not hold" % p
               for p in sorted(named) if not os.path.isfile(os.path.join(opts.dir, p))]
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("links: the bundle's README's %d links resolve and the %d files it names are there: %s"
          % (len(targets), len(named), ", ".join(sorted(named))))
    return 0


def same_commands(opts):
    """The source README's Visual Studio, MinGW and CMake commands are the
    bundle README's, which the consumer tests run; both ask find_package for
    this version."""
    pairs = [("### Visual Studio and MSVC", "## Visual Studio"), ("### MinGW", "## MinGW"), ("### CMake", "## CMake")]
    faults = []
    for source_heading, bundle_heading in pairs:
        ours = readme_section(source_readme(opts), source_heading)
        theirs = readme_section(bundle_readme(opts), bundle_heading)
        for what, a, b in [("commands", command_blocks(ours), command_blocks(theirs)),
                           ("CMake code", code_blocks(ours, "cmake"), code_blocks(theirs, "cmake"))]:
            if a != b:
                faults.append("the README's %s under %r are not the bundle README's under %r:\n  %s\n  %s"
                              % (what, source_heading, bundle_heading, a, b))
        for form in (r"`-DBrisel_DIR=[^`]*`", r"`list\(APPEND CMAKE_FIND_ROOT_PATH [^`]*\)`"):
            a, b = re.findall(form, " ".join(ours.split())), re.findall(form, " ".join(theirs.split()))
            if a != b:
                faults.append("under %r the README names %s, the bundle's README %s" % (source_heading, a, b))
    major_minor = ".".join(opts.version.split(".")[:2])
    for readme in (source_readme(opts), bundle_readme(opts)):
        asked = re.findall(r"find_package\(Brisel (\S+) ", readme_text(readme))
        if not asked or set(asked) != {major_minor}:
            faults.append("%s asks find_package for Brisel %s, not %s" % (readme, asked, major_minor))
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("same-commands: the README and the bundle's README give the same Visual Studio, MinGW and CMake "
          "commands, and find_package(Brisel %s)" % major_minor)
    return 0


def sizes(opts):
    """The README's sizes of the stripped DLLs are those of the bundle's,
    within 3 % (a KB is 1024 bytes)."""
    row = re.search(r"^\| size \(stripped\) \| (.*) \| (.*) \|$", readme_text(source_readme(opts)), re.M)
    if not row:
        fail("the README's table of the libraries has no row of sizes")
    faults = []
    for library, cell in zip(LIBRARIES, row.groups()):
        said = dict((arch, int(kb)) for kb, arch in re.findall(r"(\d+) KB \((x86|x64)\)", cell))
        if sorted(said) != sorted(ARCHES):
            faults.append("the README gives %s's size as %r, not one for each of x64 and x86" % (library, cell))
        for arch, kb in said.items():
            actual = os.path.getsize(os.path.join(opts.dir, "bin", arch, library + ".dll")) / 1024
            if abs(kb - actual) > 0.03 * actual:
                faults.append("the README says %s.dll (%s) is %d KB; it is %.1f KB" % (library, arch, kb, actual))
            else:
                print("sizes: %s.dll (%s): %.1f KB, the README says %d KB" % (library, arch, actual, kb))
    for fault in faults:
        print("FAIL: " + fault)
    return 1 if faults else 0


def licence_lines(text):
    """The lines of the first comment of a C file that holds a copyright
    line, each stripped of its comment markers and blanks; None without one."""
    for comment in re.findall(r"/\*(.*?)\*/", text, re.S):
        if "Copyright" in comment:
            lines = [line.strip().lstrip("*").strip() for line in comment.splitlines()]
            return [line for line in lines if line]
    return None


def notices(opts):
    """THIRD-PARTY-NOTICES.txt holds the licence of every header shipped that
    is not Brisel's own (not a file of the source tree's include/), as the
    header states it, under the header's place; and the text of every SPDX
    licence such a header names by identifier alone."""
    with open(os.path.join(opts.dir, "THIRD-PARTY-NOTICES.txt"), encoding="utf-8") as f:
        text = f.read()
    # The sections of the notices, by the file each begins with; what follows
    # the last is the texts of the SPDX licences.
    parts = re.split(r"^File: (\S+)\n", text, flags=re.M)
    sections = dict(zip(parts[1::2], parts[2::2]))
    closing = parts[-1]
    own = {sha256(os.path.join(opts.source, "include", f)) for f in files_under(os.path.join(opts.source, "include"))}
    headers = [f for f in files_under(opts.dir) if f.endswith(".h")
               and sha256(os.path.join(opts.dir, f)) not in own]
    faults = []
    for header in headers:
        with open(os.path.join(opts.dir, header), encoding="utf-8") as f:
            wanted = licence_lines(f.read())
        if wanted is None:
            faults.append("%s states no licence" % header)
            continue
        if header not in sections:
            faults.append("THIRD-PARTY-NOTICES.txt has no section for %s" % header)
            continue
        got = [line.strip() for line in sections[header].splitlines() if line.strip()]
        if not any(got[i:i + len(wanted)] == wanted for i in range(len(got) - len(wanted) + 1)):
            faults.append("THIRD-PARTY-NOTICES.txt does not hold the licence of %s as it states it:\n%s"
                          % (header, "\n".join(wanted)))
        for spdx in re.findall(r"SPDX-License-Identifier: (\S+)", "\n".join(wanted)):
            m = re.search(r"^SPDX-License-Identifier: %s\n\n(.+?)(?:\n\n|\Z)" % re.escape(spdx), closing, re.M | re.S)
            if not m:
                faults.append("%s names its licence %s; THIRD-PARTY-NOTICES.txt has no text of it" % (header, spdx))
    faults += ["THIRD-PARTY-NOTICES.txt has a section for %s, which the bundle does not ship" % f
               for f in sections if not os.path.isfile(os.path.join(opts.dir, f))]
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("notices: THIRD-PARTY-NOTICES.txt holds the licences of %s" % ", ".join(headers))
    return 0


# --- consumers -----------------------------------------------------------------

def consumer_source(opts):
    return os.path.join(opts.source, "tests", "package", "consumer")


def cmake_consumer(opts):
    """The CMake consumer project, configured once with both libraries'
    programs; the library's own is built and run."""
    triple, toolchain = ARCHES[opts.arch]
    build = os.path.join(opts.work, "build")
    shutil.rmtree(opts.work, ignore_errors=True)
    configured = run(["cmake", "-S", consumer_source(opts), "-B", build, "-G", "Ninja",
                      "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(opts.source, "cmake", toolchain),
                      "-DCMAKE_PREFIX_PATH=" + opts.dir, "-DCMAKE_BUILD_TYPE=Release"])
    m = re.search(r"^-- Brisel (\S+) from (.*)$", configured, re.M)
    package_dir = os.path.join(opts.dir, "lib", "cmake", "Brisel-" + opts.arch)
    if not m or os.path.realpath(m.group(2)) != os.path.realpath(package_dir):
        fail("find_package did not take the bundle's %s package:\n%s" % (opts.arch, configured))
    print("find_package found Brisel %s in %s" % (m.group(1), m.group(2)))
    program = CONSUMER_PROGRAMS[opts.library]
    run(["cmake", "--build", build, "--target", program])
    run_under_wine(opts.wine_run, os.path.join(build, program + ".exe"),
                   os.path.join(opts.dir, "bin", opts.arch, opts.library + ".dll"))
    return 0


def readme_mingw_command(opts, pkg_config):
    """The README's MinGW command for the library: a compile and link
    (x86_64-w64-mingw32-gcc app.c ... -l<Library> ...), or the same through
    pkg-config (export PKG_CONFIG_PATH=..., then --libs <library>), each a
    command block of its own. While the section says nothing of Brisel46,
    Brisel46's are Brisel's with Brisel46 in its place."""
    heading = "## MinGW"
    section = readme_section(bundle_readme(opts), heading)
    blocks = command_blocks(section)

    def command_for(library):
        for lines in blocks:
            text = "\n".join(lines)
            if pkg_config and lines[0].startswith("export PKG_CONFIG_PATH=") and \
                    re.search(r"pkg-config --cflags --libs %s\b" % library.lower(), text):
                return text
            if not pkg_config and lines[0].startswith("x86_64-w64-mingw32-gcc app.c") and \
                    re.search(r"-l%s\b" % library, text):
                return text
        return None

    command = command_for(opts.library)
    if command is None and opts.library == "Brisel46" and not re.search(r"brisel46", section, re.I):
        command = command_for("Brisel")
        if command is not None:
            command = re.sub(r"-lBrisel\b", "-lBrisel46", command)
            command = re.sub(r"(pkg-config --cflags --libs )brisel\b", r"\g<1>brisel46", command)
            print("the README's MinGW section names no Brisel46 command: Brisel's, for Brisel46")
    if command is None:
        fail("the README's section %r has no %s command for %s" % (heading, "pkg-config" if pkg_config else "MinGW",
                                                                  opts.library))
    return command


def readme_mingw_consumer(opts, pkg_config):
    """Builds consumer.c as app.c with the README's MinGW command and runs it."""
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(opts.work)
    with open(os.path.join(consumer_source(opts), "consumer.c")) as f:
        program = f.read()
    if opts.library == "Brisel46":  # what the CMake project's consumer46 is compiled with
        program = "#define CONSUMER_BRISEL46\n#line 1\n" + program
    with open(os.path.join(opts.work, "app.c"), "w") as f:
        f.write(program)
    command = for_arch(readme_mingw_command(opts, pkg_config), opts.arch, shlex.quote(opts.dir))
    env = {k: v for k, v in os.environ.items() if not k.startswith("PKG_CONFIG_")}
    print(command)
    run(["sh", "-e", "-c", command], cwd=opts.work, env=env)
    run_under_wine(opts.wine_run, os.path.join(opts.work, "a.exe"),
                   os.path.join(opts.dir, "bin", opts.arch, opts.library + ".dll"))
    return 0


def mingw_consumer(opts):
    return readme_mingw_consumer(opts, pkg_config=False)


def pkg_config_consumer(opts):
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(opts.dir, "lib", opts.arch, "pkgconfig"))
    env.pop("PKG_CONFIG_LIBDIR", None)
    package = opts.library.lower()
    print("pkg-config %s %s: %s" % (package, run(["pkg-config", "--modversion", package], env=env).strip(),
                                    run(["pkg-config", "--cflags", "--libs", package], env=env).strip()))
    return readme_mingw_consumer(opts, pkg_config=True)


GLAD_HEADING = "## Migrating from glad or GLEW"
# The glad program the bundle's migration steps build unchanged: glad 1 over
# WGL, reading glad's variables where glad's own hold.
GLAD_PROGRAM = os.path.join("tests", "glad", "glad_variables.c")


def glad_mingw_consumer(opts):
    """A glad program built as app.c with the MinGW command of the bundle
    README's migration steps (the glad headers' folder first), run under Wine."""
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(opts.work)
    shutil.copy(os.path.join(opts.source, GLAD_PROGRAM), os.path.join(opts.work, "app.c"))
    command = for_arch(readme_command(bundle_readme(opts), GLAD_HEADING, "x86_64-w64-mingw32-gcc app.c"),
                       opts.arch, shlex.quote(opts.dir))
    if "brisel-glad" not in command or "-lBrisel46" not in command:
        fail("the README's glad command is not for the glad headers and Brisel46: " + command)
    print(command)
    run(["sh", "-e", "-c", command], cwd=opts.work)
    run_under_wine(opts.wine_run, os.path.join(opts.work, "a.exe"),
                   os.path.join(opts.dir, "bin", opts.arch, "Brisel46.dll"), ok_line="glad program: ok")
    return 0


def glad_msvc_includes(opts):
    """The include folders of the bundle README's Visual Studio glad line, in
    its order, for the MSVC-mode glad program's build (tests/glad/msvc_glad.py)."""
    command = readme_command(bundle_readme(opts), GLAD_HEADING, "cl ")
    folders = [f.replace("<bundle>", opts.dir).replace("\\", "/") for f in re.findall(r"/I (\S+)", command)]
    expected = [os.path.join(opts.dir, *p) for p in (("include", "brisel-glad"), ("include",), ("include", "khronos"))]
    if folders != expected:
        fail("the README's Visual Studio glad line includes %s, not %s" % (folders, expected))
    print(" ".join(folders))
    return 0


def readme_cmake_consumer(opts):
    """The bundle README's CMake lines as an application's project: consumer.c
    as app, linked with nothing but the library's target (which brings the
    system libraries the program's own context needs) and run under Wine
    where the README's copy command put the DLL."""
    blocks = code_blocks(readme_section(bundle_readme(opts), "## CMake"), "cmake")
    if len(blocks) != 1 or "Brisel::Brisel46" not in blocks[0]:
        fail("the bundle README's CMake section has no one CMake block that links Brisel::Brisel46")
    lines = blocks[0]
    if opts.library != "Brisel46":  # "# or Brisel::Brisel"
        lines = lines.replace("Brisel::Brisel46", "Brisel::" + opts.library)
    shutil.rmtree(opts.work, ignore_errors=True)
    project = os.path.join(opts.work, "app")
    os.makedirs(project)
    with open(os.path.join(consumer_source(opts), "consumer.c")) as f:
        program = f.read()
    with open(os.path.join(project, "app.c"), "w") as f:
        f.write(("#define CONSUMER_BRISEL46\n#line 1\n" if opts.library == "Brisel46" else "") + program)
    with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
        f.write("cmake_minimum_required(VERSION 3.20)\nproject(App LANGUAGES C)\nadd_executable(app app.c)\n" + lines)
    print(lines)
    triple, toolchain = ARCHES[opts.arch]
    build = os.path.join(opts.work, "build")
    run(["cmake", "-S", project, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(opts.source, "cmake", toolchain), "-DCMAKE_PREFIX_PATH=" + opts.dir])
    run(["cmake", "--build", build])
    run_under_wine(opts.wine_run, os.path.join(build, "app.exe"))
    return 0


def source_examples(source):
    """[(program, library, picture check options)] as the source tree's
    examples/CMakeLists.txt builds and checks them."""
    with open(os.path.join(source, "examples", "CMakeLists.txt")) as f:
        found = re.findall(r"^brisel_example\((\w+) (\w+)([^)]*)\)", f.read(), re.M)
    if not found:
        fail("examples/CMakeLists.txt builds no example")
    return [(name, library, options.split()) for name, library, options in found]


def examples(opts):
    """The bundle's examples, built as its README says from a copy of the
    bundle, with the project the bundle ships (which names no system
    library: the targets bring them); each program runs under Wine beside
    the DLL the build copied there and draws the picture the source tree's
    test of it expects."""
    _, toolchain = ARCHES[opts.arch]
    shutil.rmtree(opts.work, ignore_errors=True)
    bundle = os.path.join(opts.work, os.path.basename(opts.dir))
    shutil.copytree(opts.dir, bundle)
    with open(os.path.join(bundle, "examples", "CMakeLists.txt")) as f:
        project = re.sub(r"#.*", "", f.read())
    named = re.findall(r"\b(opengl32|gdi32|user32)\b", project)
    if named:
        fail("the bundle's examples/CMakeLists.txt names %s itself" % ", ".join(sorted(set(named))))
    commands = readme_command(bundle_readme(opts), "## The examples", "cmake -S examples").splitlines()
    build = re.search(r"-B (\S+)", commands[0])
    if not build:
        fail("the bundle README's examples command names no build folder")
    for command in commands:
        words = shlex.split(command)
        if "-S" in words:  # configuring: for this machine, the cross toolchain
            words += ["-G", "Ninja", "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(opts.source, "cmake", toolchain)]
        said = run(words, cwd=bundle, env={k: v for k, v in os.environ.items() if k != "CMAKE_PREFIX_PATH"})
        m = re.search(r"^-- Brisel (\S+) from (.*)$", said, re.M)
        if "-S" in words and (not m or os.path.realpath(m.group(2)) !=
                              os.path.realpath(os.path.join(bundle, "lib", "cmake", "Brisel-" + opts.arch))):
            fail("the examples did not find the bundle's %s package by themselves:\n%s" % (opts.arch, said))
    build = os.path.join(bundle, build.group(1))
    for name, library, options in source_examples(opts.source):
        if not os.path.exists(os.path.join(build, library + ".dll")):
            fail("the examples' build put no %s.dll beside %s.exe" % (library, name))
        done = subprocess.run([*opts.wine_run, os.path.join(build, name + ".exe"), name + ".png"], cwd=build,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        sys.stdout.write(done.stdout)
        if done.returncode != 0:
            fail("%s.exe failed under Wine (exit code %d)" % (name, done.returncode))
        run([sys.executable, os.path.join(opts.source, "tests", "examples", "check_triangle_png.py"),
             os.path.join(build, name + ".png"), *options])
        print("examples: %s (%s) drew its triangle" % (name, library))
    shutil.rmtree(opts.work, ignore_errors=True)
    return 0


def cmake_root_only(opts):
    """find_package under a toolchain that finds packages only below its root
    path; where it finds the package, both libraries' programs build."""
    _, toolchain = ARCHES[opts.arch]
    cmake_section = " ".join(readme_section(bundle_readme(opts), "## CMake").split())
    package_dir = re.search(r"`-DBrisel_DIR=(<bundle>/lib/cmake/Brisel-x64)`", cmake_section)
    root_path = re.search(r"`(list\(APPEND CMAKE_FIND_ROOT_PATH <bundle>\))`", cmake_section)
    if not package_dir or not root_path:
        fail("the README's CMake section names no Brisel_DIR or root path for such a toolchain")
    # label, toolchain lines besides the mode, configure options, whether the package is found
    cases = [
        ("CMAKE_PREFIX_PATH at the bundle", "", ["-DCMAKE_PREFIX_PATH=<bundle>"], False),
        ("CMAKE_FIND_ROOT_PATH on the command line", "", ["-DCMAKE_FIND_ROOT_PATH=<bundle>"], False),
        ("Brisel_DIR as the README names it", "", ["-DBrisel_DIR=" + package_dir.group(1)], True),
        ("the bundle in the root path, as the README adds it", root_path.group(1), [], True),
    ]
    shutil.rmtree(opts.work, ignore_errors=True)
    expected_dir = os.path.realpath(os.path.join(opts.dir, "lib", "cmake", "Brisel-" + opts.arch))
    faults = []
    for number, (label, extra, options, found) in enumerate(cases):
        work = os.path.join(opts.work, str(number))
        os.makedirs(work)
        toolchain_file = os.path.join(work, "root-only.cmake")
        with open(toolchain_file, "w") as f:
            f.write(ROOT_ONLY_TOOLCHAIN.format(toolchain=os.path.join(opts.source, "cmake", toolchain),
                                               extra=for_arch(extra, opts.arch, opts.dir)))
        done = subprocess.run(["cmake", "-S", consumer_source(opts), "-B", os.path.join(work, "build"), "-G", "Ninja",
                               "-DCMAKE_TOOLCHAIN_FILE=" + toolchain_file, "-DCMAKE_BUILD_TYPE=Release",
                               *[for_arch(o, opts.arch, opts.dir) for o in options]],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        m = re.search(r"^-- Brisel (\S+) from (.*)$", done.stdout, re.M)
        built = None
        if found and done.returncode == 0:
            built = subprocess.run(["cmake", "--build", os.path.join(work, "build")], stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, universal_newlines=True)
        if found and (done.returncode != 0 or not m or os.path.realpath(m.group(2)) != expected_dir
                      or m.group(1) != opts.version):
            faults.append("%s: the %s package not found:\n%s" % (label, opts.arch, done.stdout))
        elif found and built.returncode != 0:
            faults.append("%s: the package is found, but the consumer programs do not build:\n%s"
                          % (label, built.stdout))
        elif not found and (done.returncode == 0 or 'provided by "Brisel"' not in done.stdout):
            faults.append("%s: expected find_package to fail, the toolchain file's mode to hold:\n%s"
                          % (label, done.stdout))
        else:
            print("cmake-root-only: %s: %s" % (label, "Brisel %s from %s, %s built" % (
                *m.groups(), " and ".join(CONSUMER_PROGRAMS.values())) if found else "not found"))
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    shutil.rmtree(opts.work, ignore_errors=True)
    return 0


def cmake_msvc_package(opts):
    """What the package gives an MSVC-mode project, for each library: its .lib
    and the include directories, include/khronos after include."""
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(opts.work)
    toolchain = os.path.join(opts.work, "msvc-mode.cmake")
    with open(toolchain, "w") as f:
        f.write(MSVC_TOOLCHAIN.format(triple=MSVC_TRIPLES[opts.arch]))
    configured = run(["cmake", "-S", os.path.join(opts.source, "tests", "bundle", "msvc_package"),
                      "-B", os.path.join(opts.work, "build"), "-G", "Ninja", "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
                      "-DCMAKE_PREFIX_PATH=" + opts.dir, "-DCMAKE_BUILD_TYPE=Release"])
    said = dict(re.findall(r"^-- (Brisel \S+ from|\S+ import library:|\S+ include directories:|\S+ link libraries:) ?(.*)$",
                           configured, re.M))
    real = os.path.realpath
    expected = {"Brisel %s from" % opts.version: os.path.join(opts.dir, "lib", "cmake", "Brisel-" + opts.arch)}
    for library in LIBRARIES:
        expected["Brisel::%s import library:" % library] = os.path.join(opts.dir, "lib", opts.arch, library + ".lib")
    faults = ["%s %s, expected %s" % (k, said.get(k), v) for k, v in expected.items()
              if k not in said or real(said[k]) != real(v)]
    for library in LIBRARIES:
        links = said.get("Brisel::%s link libraries:" % library, "").split(";")
        if links != ["opengl32", "gdi32", "user32"]:
            faults.append("Brisel::%s links %s, expected opengl32, gdi32 and user32" % (library, links))
        includes = [real(d) for d in said.get("Brisel::%s include directories:" % library, "").split(";") if d]
        if includes != [real(os.path.join(opts.dir, "include")), real(os.path.join(opts.dir, "include", "khronos"))]:
            faults.append("Brisel::%s: include directories %s, expected include then include/khronos"
                          % (library, includes))
    if faults:
        fail("the package as an MSVC-mode project sees it:\n  %s\n%s" % ("\n  ".join(faults), configured))
    print("cmake-msvc: %s: Brisel %s gives Brisel.lib, Brisel46.lib, include/khronos, and opengl32, gdi32 and user32"
          % (opts.arch, opts.version))
    return 0


# --- reproducible --------------------------------------------------------------

def reproducible(opts):
    """The release command again, from scratch in other build trees."""
    shutil.rmtree(opts.work, ignore_errors=True)
    out = os.path.join(opts.work, "dist")
    done = subprocess.run([os.path.join(opts.source, "scripts", "release.sh"), "--build-root",
                           os.path.join(opts.work, "build"), "--out", out],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    sys.stdout.write(done.stdout)
    if done.returncode != 0:
        fail("the second release run failed")
    again = os.path.join(out, os.path.basename(opts.zip))
    first, second = open(opts.zip, "rb").read(), open(again, "rb").read()
    if first != second:
        with zipfile.ZipFile(opts.zip) as a, zipfile.ZipFile(again) as b:
            differ = sorted(n for n in set(a.namelist()) | set(b.namelist())
                            if n not in a.namelist() or n not in b.namelist() or a.read(n) != b.read(n)
                            or a.getinfo(n).date_time != b.getinfo(n).date_time)
        fail("a second release run writes another zip (%d and %d bytes); entries that differ: %s"
             % (len(first), len(second), ", ".join(differ) or "none: the zip's own layout"))
    print("reproducible: a second run from fresh build trees wrote the same %d bytes" % len(first))
    shutil.rmtree(opts.work, ignore_errors=True)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    sub = ap.add_subparsers(dest="check", required=True)
    p = sub.add_parser("unpack")
    p.add_argument("zip")
    p.add_argument("dir")
    p = sub.add_parser("contents")
    p.add_argument("zip")
    p.add_argument("dir")
    p.add_argument("--version", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--registry", required=True, help="the Khronos registry's include folder, holding GL/wglext.h")
    p.add_argument("--khrplatform", required=True, help="the KHR/khrplatform.h the bundle should hold")
    p.add_argument("--stb-image-write", required=True, help="the stb_image_write.h the bundle's examples should hold")
    p = sub.add_parser("checksums")
    p.add_argument("zip")
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    p = sub.add_parser("readme")
    p.add_argument("dir")
    for name in ("links", "same-commands", "sizes", "notices"):
        p = sub.add_parser(name)
        p.add_argument("dir")
        p.add_argument("--source", required=True)
        if name == "same-commands":
            p.add_argument("--version", required=True)
    for name in ("cmake", "readme-cmake", "mingw", "pkg-config", "examples", "cmake-root-only", "cmake-msvc",
                 "glad-mingw", "glad-msvc-includes"):
        p = sub.add_parser(name)
        p.add_argument("arch", choices=sorted(ARCHES))
        p.add_argument("dir")
        p.add_argument("--source", required=True)
        p.add_argument("--work", required=True)
        if name in ("cmake-root-only", "cmake-msvc"):
            p.add_argument("--version", required=True)
        elif name not in ("examples", "glad-mingw", "glad-msvc-includes"):
            p.add_argument("--library", choices=LIBRARIES, default="Brisel")
    p = sub.add_parser("reproducible")
    p.add_argument("zip")
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    opts = ap.parse_args(args[:split])
    opts.wine_run = args[split + 1:]
    return {"unpack": unpack, "contents": contents, "checksums": checksums, "readme": readme,
            "links": links, "same-commands": same_commands, "sizes": sizes, "notices": notices,
            "cmake": cmake_consumer, "readme-cmake": readme_cmake_consumer, "mingw": mingw_consumer,
            "pkg-config": pkg_config_consumer, "examples": examples,
            "cmake-root-only": cmake_root_only, "cmake-msvc": cmake_msvc_package,
            "glad-mingw": glad_mingw_consumer, "glad-msvc-includes": glad_msvc_includes,
            "reproducible": reproducible}[opts.check](opts)


if __name__ == "__main__":
    sys.exit(main() or 0)
