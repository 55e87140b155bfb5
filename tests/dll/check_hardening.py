#!/usr/bin/env python3
"""Checks that a built PE image ships hardened, read from the file itself.

    check_hardening.py --version V [--manifest] [--stack-protector --objdump OBJDUMP] IMAGE

Always:
  - the loader may move it (dynamic base), its data is not executable (NX
    compatible), and a 64-bit image takes the high-entropy address space;
  - no section is both writable and executable, and the resources are
    read-only;
  - the image checksum, where the header has one, is the image's;
  - a version resource whose fixed file version is V.
--manifest: a manifest resource (ID 1, as the loader reads it for a program)
  that asks to run as the invoker.
--stack-protector (an unstripped image): the stack guard and its failure
  handler are the image's own, and functions check the guard.
"""

import argparse
import os
import re
import struct
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmake"))
from read_only_resources import checksum  # noqa: E402

DYNAMIC_BASE, NX_COMPAT, HIGH_ENTROPY_VA = 0x40, 0x100, 0x20
MEM_EXECUTE, MEM_WRITE = 0x20000000, 0x80000000
RT_VERSION, RT_MANIFEST = 16, 24
RESOURCE_DIRECTORY = 2
VS_FIXEDFILEINFO_SIGNATURE = 0xFEEF04BD


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        if self.data[pe:pe + 4] != b"PE\0\0":
            sys.exit("check_hardening: %s is not a PE image" % path)
        count, = struct.unpack_from("<H", self.data, pe + 6)
        optional_size, = struct.unpack_from("<H", self.data, pe + 20)
        optional = pe + 24
        magic, = struct.unpack_from("<H", self.data, optional)
        self.pe64 = magic == 0x20B
        self.checksum_at = optional + 64
        self.dll_characteristics, = struct.unpack_from("<H", self.data, optional + 70)
        directories = optional + (112 if self.pe64 else 96)
        self.directories = [struct.unpack_from("<II", self.data, directories + 8 * i) for i in range(16)]
        self.sections = []
        for i in range(count):
            header = optional + optional_size + 40 * i
            name = self.data[header:header + 8].rstrip(b"\0").decode("ascii", "replace")
            size, rva, raw_size, raw_at = struct.unpack_from("<IIII", self.data, header + 8)
            flags, = struct.unpack_from("<I", self.data, header + 36)
            self.sections.append({"name": name, "rva": rva, "size": max(size, raw_size),
                                  "raw_at": raw_at, "flags": flags})

    def offset(self, rva):
        for s in self.sections:
            if s["rva"] <= rva < s["rva"] + s["size"]:
                return s["raw_at"] + rva - s["rva"]
        raise ValueError("RVA %#x lies in no section" % rva)

    def resources(self):
        """{(type, id): bytes} of the resource tree's first language of each."""
        rva, size = self.directories[RESOURCE_DIRECTORY]
        found = {}
        if not size:
            return found
        root = self.offset(rva)

        def entries(at):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                yield struct.unpack_from("<II", self.data, at + 16 + 8 * i)

        for type_id, type_at in entries(root):
            for name_id, name_at in entries(root + (type_at & 0x7FFFFFFF)):
                for _, data_at in entries(root + (name_at & 0x7FFFFFFF)):
                    data_rva, data_size = struct.unpack_from("<II", self.data, root + data_at)
                    start = self.offset(data_rva)
                    found.setdefault((type_id, name_id), self.data[start:start + data_size])
                    break
        return found


def fixed_file_version(resource):
    at = resource.find(struct.pack("<I", VS_FIXEDFILEINFO_SIGNATURE))
    if at < 0:
        return None
    most, least = struct.unpack_from("<II", resource, at + 8)
    return "%d.%d.%d" % (most >> 16, most & 0xFFFF, least >> 16)


def check(opts):
    image = Image(opts.image)
    faults = []
    wanted = DYNAMIC_BASE | NX_COMPAT | (HIGH_ENTROPY_VA if image.pe64 else 0)
    if image.dll_characteristics & wanted != wanted:
        faults.append("DllCharacteristics %#x lacks %#x" % (image.dll_characteristics,
                                                             wanted & ~image.dll_characteristics))
    faults += ["section %s is writable and executable" % s["name"] for s in image.sections
               if s["flags"] & MEM_WRITE and s["flags"] & MEM_EXECUTE]
    rsrc = [s for s in image.sections if s["name"] == ".rsrc"]
    if not rsrc:
        faults.append("no resource section")
    faults += ["the resource section is writable" for s in rsrc if s["flags"] & MEM_WRITE]
    stored, = struct.unpack_from("<I", image.data, image.checksum_at)
    if stored and stored != checksum(image.data, image.checksum_at):
        faults.append("the image checksum %#x is not the image's (%#x)"
                      % (stored, checksum(image.data, image.checksum_at)))

    resources = image.resources()
    versions = [data for (kind, _), data in resources.items() if kind == RT_VERSION]
    if not versions:
        faults.append("no version resource")
    elif fixed_file_version(versions[0]) != opts.version:
        faults.append("file version %s, not %s" % (fixed_file_version(versions[0]), opts.version))
    if opts.manifest:
        manifest = resources.get((RT_MANIFEST, 1))
        if manifest is None:
            faults.append("no manifest resource with ID 1")
        elif not re.search(rb'requestedExecutionLevel\s+level="asInvoker"', manifest):
            faults.append("the manifest does not ask to run as the invoker")

    if opts.stack_protector:
        symbols = subprocess.run([opts.objdump, "-t", opts.image], stdout=subprocess.PIPE,
                                 universal_newlines=True, check=True).stdout
        for name in ("__stack_chk_guard", "__stack_chk_fail"):
            if not re.search(r"\s_?%s$" % name, symbols, re.M):
                faults.append("%s is not defined in the image" % name)
        code = subprocess.run([opts.objdump, "-d", "--no-show-raw-insn", opts.image], stdout=subprocess.PIPE,
                              universal_newlines=True, check=True).stdout
        checked = len(re.findall(r"\bcall\s+\S+\s+<_?__stack_chk_fail>", code))
        if checked == 0:
            faults.append("no function checks the stack guard")

    for fault in faults:
        print("FAIL %s: %s" % (os.path.basename(opts.image), fault))
    if faults:
        return 1
    print("%s: dynamic base, NX%s; no writable code; read-only resources; version %s%s%s" % (
        os.path.basename(opts.image), ", high-entropy VA" if image.pe64 else "", opts.version,
        "; manifest asInvoker" if opts.manifest else "",
        "; stack protector in %d functions" % checked if opts.stack_protector else ""))
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--version", required=True, help="the expected file version, MAJOR.MINOR.PATCH")
    ap.add_argument("--manifest", action="store_true")
    ap.add_argument("--stack-protector", action="store_true")
    ap.add_argument("--objdump", help="the toolchain's objdump, for --stack-protector")
    ap.add_argument("image")
    opts = ap.parse_args()
    if opts.stack_protector and not opts.objdump:
        ap.error("--stack-protector needs --objdump")
    return check(opts)


if __name__ == "__main__":
    sys.exit(main())
