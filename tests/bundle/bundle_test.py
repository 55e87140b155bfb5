#!/usr/bin/env python3
"""The release bundle as a Windows developer gets it.

    bundle_test.py unpack ZIP DIR
    bundle_test.py contents ZIP DIR --version V --source ROOT
    bundle_test.py cmake x86|x64 DIR --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py pkg-config x86|x64 DIR --source ROOT --work DIR -- WINE_RUN...
    bundle_test.py cmake-msvc x86|x64 DIR --source ROOT --work DIR
    bundle_test.py reproducible ZIP --source ROOT --work DIR

DIR is the unpacked bundle's top folder. The consumers are the package
tests' program (tests/package/consumer), built from the bundle alone: a CMake
project through find_package with CMAKE_PREFIX_PATH at the bundle, and a plain
MinGW compile and link with the flags of the bundle's pkg-config file. Each
runs under Wine with the bundle's Brisel.dll beside it. cmake-msvc configures
a project with clang in MSVC mode and checks that the package gives it
Brisel.lib and the Khronos headers.
"""

import argparse
import hashlib
import os
import re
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
# as there is no MSVC runtime to link a program against.
MSVC_TOOLCHAIN = """set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER clang-15)
set(CMAKE_C_COMPILER_TARGET {triple})
set(CMAKE_LINKER lld-link-15)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
"""

# What a developer looks for first, besides the per-architecture folders.
EXPECTED_FILES = [
    "LICENSE.txt", "README.md", "CHANGELOG.md", "SHA256SUMS.txt", "docs/functions.md",
    "include/brisel.h", "include/brisel_prototypes.inc", "include/brisel_presence_flags.inc",
    "include/khronos/GL/glext.h", "include/khronos/KHR/khrplatform.h",
]
PER_ARCH_FILES = [
    "bin/{a}/Brisel.dll", "bin/{a}/brisel-info.exe", "lib/{a}/Brisel.lib", "lib/{a}/libBrisel.dll.a",
    "lib/{a}/pkgconfig/brisel.pc", "lib/cmake/Brisel-{a}/BriselConfig.cmake",
    "lib/cmake/Brisel-{a}/BriselConfigVersion.cmake",
]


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


def run_under_wine(wine_run, program, dll):
    shutil.copy(dll, os.path.dirname(program))
    done = subprocess.run([*wine_run, program], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          universal_newlines=True)
    sys.stdout.write(done.stdout)
    if done.returncode != 0 or "consumer: ok" not in done.stdout:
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

    expected = EXPECTED_FILES + [p.format(a=a) for a in ARCHES for p in PER_ARCH_FILES]
    faults += ["missing %s" % f for f in expected if f not in files]

    for source, shipped in (("include/brisel.h", "include/brisel.h"),
                            ("include/brisel_prototypes.inc", "include/brisel_prototypes.inc"),
                            ("LICENSE", "LICENSE.txt"), ("docs/functions.md", "docs/functions.md")):
        if os.path.exists(os.path.join(top, shipped)) and \
                sha256(os.path.join(opts.source, source)) != sha256(os.path.join(top, shipped)):
            faults.append("%s is not the source's %s" % (shipped, source))

    machines = {"x86": 0x14C, "x64": 0x8664}
    for arch, machine in machines.items():
        for program in ("bin/%s/Brisel.dll" % arch, "bin/%s/brisel-info.exe" % arch):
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
        pc = os.path.join(top, "lib/%s/pkgconfig/brisel.pc" % arch)
        if os.path.exists(pc) and not re.search(r"^Version: %s$" % re.escape(opts.version), open(pc).read(), re.M):
            faults.append("%s does not state version %s" % (pc, opts.version))

    # Stripping leaves the export table as the build's DLL checks saw it.
    for arch, (triple, _) in ARCHES.items():
        done = subprocess.run([sys.executable, os.path.join(opts.source, "tests", "dll", "check_dll.py"),
                               "--objdump", triple + "-objdump", "--dll", os.path.join(top, "bin", arch, "Brisel.dll"),
                               "--gen", os.path.join(opts.source, "gen"), "exports"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
        if done.returncode != 0:
            faults.append("bin/%s/Brisel.dll: %s" % (arch, done.stdout))
        # and the hardening, read-only resources among it, which strip undoes.
        for program, options in (("Brisel.dll", []), ("brisel-info.exe", ["--manifest"])):
            done = subprocess.run([sys.executable, os.path.join(opts.source, "tests", "dll", "check_hardening.py"),
                                   "--version", opts.version, *options, os.path.join(top, "bin", arch, program)],
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
            if done.returncode != 0:
                faults.append("bin/%s/%s: %s" % (arch, program, done.stdout))

    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        return 1
    print("contents: %d files, checksums hold, both architectures, stripped, no PE time stamps, hardened" % len(files))
    return 0


# --- consumers -----------------------------------------------------------------

def consumer_source(opts):
    return os.path.join(opts.source, "tests", "package", "consumer")


def cmake_consumer(opts):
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
    run(["cmake", "--build", build])
    run_under_wine(opts.wine_run, os.path.join(build, "consumer.exe"),
                   os.path.join(opts.dir, "bin", opts.arch, "Brisel.dll"))
    return 0


def pkg_config_consumer(opts):
    triple, _ = ARCHES[opts.arch]
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(opts.work)
    # As a cross pkg-config: only the bundle's files, found by their folder.
    env = dict(os.environ, PKG_CONFIG_LIBDIR=os.path.join(opts.dir, "lib", opts.arch, "pkgconfig"))
    env.pop("PKG_CONFIG_PATH", None)
    flags = run(["pkg-config", "--cflags", "--libs", "brisel"], env=env).split()
    print("pkg-config brisel %s: %s" % (run(["pkg-config", "--modversion", "brisel"], env=env).strip(),
                                        " ".join(flags)))
    program = os.path.join(opts.work, "consumer.exe")
    run([triple + "-gcc", "-O2", "-Wall", "-Werror", os.path.join(consumer_source(opts), "consumer.c"), *flags,
         "-lopengl32", "-lgdi32", "-luser32", "-o", program])
    run_under_wine(opts.wine_run, program, os.path.join(opts.dir, "bin", opts.arch, "Brisel.dll"))
    return 0


def cmake_msvc_package(opts):
    shutil.rmtree(opts.work, ignore_errors=True)
    os.makedirs(opts.work)
    toolchain = os.path.join(opts.work, "msvc-mode.cmake")
    with open(toolchain, "w") as f:
        f.write(MSVC_TOOLCHAIN.format(triple=MSVC_TRIPLES[opts.arch]))
    configured = run(["cmake", "-S", os.path.join(opts.source, "tests", "bundle", "msvc_package"),
                      "-B", os.path.join(opts.work, "build"), "-G", "Ninja", "-DCMAKE_TOOLCHAIN_FILE=" + toolchain,
                      "-DCMAKE_PREFIX_PATH=" + opts.dir, "-DCMAKE_BUILD_TYPE=Release"])
    said = dict(re.findall(r"^-- (Brisel \S+ from|import library:|include directories:) ?(.*)$", configured, re.M))
    real = os.path.realpath
    expected = {
        "Brisel %s from" % opts.version: os.path.join(opts.dir, "lib", "cmake", "Brisel-" + opts.arch),
        "import library:": os.path.join(opts.dir, "lib", opts.arch, "Brisel.lib"),
    }
    faults = ["%s %s, expected %s" % (k, said.get(k), v) for k, v in expected.items()
              if k not in said or real(said[k]) != real(v)]
    includes = [real(d) for d in said.get("include directories:", "").split(";") if d]
    if includes != [real(os.path.join(opts.dir, "include")), real(os.path.join(opts.dir, "include", "khronos"))]:
        faults.append("include directories %s, expected include then include/khronos" % includes)
    if faults:
        fail("the package as an MSVC-mode project sees it:\n  %s\n%s" % ("\n  ".join(faults), configured))
    print("cmake-msvc: %s: Brisel %s gives Brisel.lib and include/khronos" % (opts.arch, opts.version))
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
    for name in ("cmake", "pkg-config", "cmake-msvc"):
        p = sub.add_parser(name)
        p.add_argument("arch", choices=sorted(ARCHES))
        p.add_argument("dir")
        p.add_argument("--source", required=True)
        p.add_argument("--work", required=True)
    p.add_argument("--version", required=True)
    p = sub.add_parser("reproducible")
    p.add_argument("zip")
    p.add_argument("--source", required=True)
    p.add_argument("--work", required=True)
    args = sys.argv[1:]
    split = args.index("--") if "--" in args else len(args)
    opts = ap.parse_args(args[:split])
    opts.wine_run = args[split + 1:]
    return {"unpack": unpack, "contents": contents, "cmake": cmake_consumer, "pkg-config": pkg_config_consumer,
            "cmake-msvc": cmake_msvc_package, "reproducible": reproducible}[opts.check](opts)


if __name__ == "__main__":
    sys.exit(main() or 0)
