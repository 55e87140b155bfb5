#!/usr/bin/env python3
"""Writes the Windows release bundle from built Windows trees.

    make_bundle.py --build DIR --build DIR --out DIR

Installs each tree (the win32 and win64 presets) with its binaries stripped
into one folder, brisel-<version>-windows/, adds SHA256SUMS.txt and writes
OUT/brisel-<version>-windows.zip with OUT/brisel-<version>-windows.zip.sha256.
The layout is the installed one (cmake/windows-dll.cmake).

The zip is the same, byte for byte, from the same sources: its entries are in
a fixed order with fixed attributes, dated by SOURCE_DATE_EPOCH, or else by
the last commit where git is installed, or else 1980-01-01; the PE headers
carry no time stamp.
"""

import argparse
import hashlib
import os
import re
import subprocess
import sys
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ARCH_FOLDERS = ("bin/x86", "bin/x64", "lib/x86", "lib/x64")
EARLIEST_ZIP_TIME = 315532800  # 1980-01-01, the first date a zip entry can hold


class BundleError(Exception):
    pass


def bundle_name(version):
    """The bundle's folder, and its zip's name without .zip."""
    return "brisel-%s-windows" % version


def dist_files(version):
    """What a release writes into its output folder: the zip and its checksum."""
    zip_name = bundle_name(version) + ".zip"
    return [zip_name, zip_name + ".sha256"]


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        m = re.search(r"^%s:\w+=(.*)$" % re.escape(name), f.read(), re.M)
    if not m:
        raise BundleError("%s: no %s in CMakeCache.txt; configure the preset first" % (build, name))
    return m.group(1)


def source_date():
    """When the zip's entries say they were made: SOURCE_DATE_EPOCH, or else
    the last commit where git is installed and the sources are a checkout,
    or else the earliest date a zip can hold."""
    value = os.environ.get("SOURCE_DATE_EPOCH")
    if value:
        if not value.isdigit():
            raise BundleError("SOURCE_DATE_EPOCH=%s is not a count of seconds" % value)
        return int(value)
    try:
        done = subprocess.run(["git", "-C", ROOT, "log", "-1", "--format=%ct"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, universal_newlines=True)
    except OSError:  # no git: a source tarball, a container
        return EARLIEST_ZIP_TIME
    stamp = done.stdout.strip()
    return int(stamp) if done.returncode == 0 and stamp.isdigit() else EARLIEST_ZIP_TIME


def install(build, prefix):
    # strip would stamp the PE header with the time of day; SOURCE_DATE_EPOCH
    # sets it, and 0 is what the linker wrote.
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")
    done = subprocess.run(["cmake", "--install", build, "--prefix", prefix, "--strip"], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, universal_newlines=True)
    if done.returncode != 0:
        raise BundleError("installing %s failed:\n%s" % (build, done.stdout))


def files_under(top):
    """Every file below top, as sorted relative paths with forward slashes."""
    found = []
    for folder, _, names in os.walk(top):
        for name in names:
            found.append(os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/"))
    return sorted(found)


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 16), b""):
            digest.update(block)
    return digest.hexdigest()


def write_zip(path, top, name, date):
    stamp = time.gmtime(max(date, EARLIEST_ZIP_TIME))[:6]
    entries = files_under(top)
    folders = sorted({"/".join(e.split("/")[:i]) for e in entries for i in range(1, e.count("/") + 1)})
    with zipfile.ZipFile(path, "w") as archive:
        for entry in sorted(folders + entries):
            is_folder = entry in folders
            info = zipfile.ZipInfo(name + "/" + entry + ("/" if is_folder else ""), date_time=stamp)
            info.create_system = 3  # Unix, so that the permissions below are read
            info.external_attr = ((0o40755 if is_folder else 0o100644) << 16) | (0x10 if is_folder else 0)
            if is_folder:
                archive.writestr(info, b"")
                continue
            with open(os.path.join(top, entry), "rb") as f:
                archive.writestr(info, f.read(), compress_type=zipfile.ZIP_DEFLATED, compresslevel=9)


def make_bundle(builds, out):
    versions = {cache_value(b, "CMAKE_PROJECT_VERSION") for b in builds}
    if len(versions) != 1:
        raise BundleError("the trees build different versions: %s" % ", ".join(sorted(versions)))
    version = versions.pop()
    name = bundle_name(version)
    date = source_date()
    os.makedirs(out, exist_ok=True)
    zip_path, sum_path = (os.path.join(out, f) for f in dist_files(version))

    with tempfile.TemporaryDirectory(prefix="brisel-bundle-") as staging:
        top = os.path.join(staging, name)
        for build in builds:
            install(build, top)
        missing = [f for f in ARCH_FOLDERS if not os.path.isdir(os.path.join(top, f))]
        if missing:
            raise BundleError("the bundle needs a 32-bit and a 64-bit tree; it has no %s" % ", ".join(missing))
        listing = "".join("%s  %s\n" % (sha256(os.path.join(top, f)), f) for f in files_under(top))
        with open(os.path.join(top, "SHA256SUMS.txt"), "w", newline="\n") as f:
            f.write(listing)
        partial = zip_path + ".partial"
        write_zip(partial, top, name, date)
        os.replace(partial, zip_path)

    with open(sum_path, "w", newline="\n") as f:
        f.write("%s  %s\n" % (sha256(zip_path), os.path.basename(zip_path)))
    return zip_path


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--build", action="append", required=True, help="a built Windows tree (give both)")
    ap.add_argument("--out", required=True, help="where the zip goes")
    opts = ap.parse_args()
    try:
        zip_path = make_bundle([os.path.abspath(b) for b in opts.build], os.path.abspath(opts.out))
    except BundleError as e:
        print("make_bundle: %s" % e, file=sys.stderr)
        return 1
    print("make_bundle: wrote %s (%d bytes, sha256 %s)" % (zip_path, os.path.getsize(zip_path), sha256(zip_path)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
