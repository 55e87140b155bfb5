#!/usr/bin/env python3
"""Marks the resource section of PE images read-only, as Windows' own linker does.

    read_only_resources.py IMAGE...

GNU ld (and strip, which rewrites the image) always marks .rsrc writable. The
loader maps the resources with the section's protection, and nothing may
write them. The image checksum is computed again when the image has one.
"""

import struct
import sys

MEM_WRITE = 0x80000000


def checksum(data, checksum_at):
    """The PE image checksum: 16-bit one's-complement sum of the image with
    its checksum field taken as zero, plus the image's length."""
    total = 0
    padded = bytes(data) + (b"\0" if len(data) % 2 else b"")
    for (word,) in struct.iter_unpack("<H", padded):
        total += word
    # The field's own two words, counted above, do not count.
    total -= sum(struct.unpack_from("<HH", data, checksum_at))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return (total + len(data)) & 0xFFFFFFFF


def make_resources_read_only(path):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise SystemExit("%s: not a PE image" % path)
    sections, = struct.unpack_from("<H", data, pe + 6)
    optional_size, = struct.unpack_from("<H", data, pe + 20)
    optional = pe + 24
    checksum_at = optional + 64
    changed = False
    for i in range(sections):
        header = optional + optional_size + 40 * i
        if data[header:header + 8].rstrip(b"\0") != b".rsrc":
            continue
        flags, = struct.unpack_from("<I", data, header + 36)
        if flags & MEM_WRITE:
            struct.pack_into("<I", data, header + 36, flags & ~MEM_WRITE)
            changed = True
    if not changed:
        return
    if struct.unpack_from("<I", data, checksum_at)[0] != 0:
        struct.pack_into("<I", data, checksum_at, checksum(data, checksum_at))
    with open(path, "wb") as f:
        f.write(data)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    for path in argv[1:]:
        make_resources_read_only(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
