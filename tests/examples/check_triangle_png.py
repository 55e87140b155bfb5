#!/usr/bin/env python3
"""Checks the picture an example writes: one triangle on a plain background.

    check_triangle_png.py PICTURE.png [--triangle R,G,B] [--background R,G,B]

The colours default to those of examples/triangle.c. Decodes the PNG with the
standard library alone and samples it: the centre and a point near the bottom
left lie inside the triangle, the corners and a point near the top left
outside it (which also tells an upside-down picture).
"""

import argparse
import struct
import sys
import zlib

TRIANGLE = (255, 153, 51)    # triangle.c's gl_FragColor (1.0, 0.6, 0.2)
BACKGROUND = (0, 51, 102)    # triangle.c's glClearColor (0.0, 0.2, 0.4)
TOLERANCE = 1                # per channel, for the rasteriser's rounding

# (x, y) as fractions of the width and height, from the top left, and
# whether the point lies inside the triangle.
SAMPLES = [
    ((0.5, 0.5), True),
    ((0.15, 0.85), True),
    ((0.15, 0.15), False),
    ((0.0, 0.0), False),
    ((0.999, 0.0), False),
    ((0.0, 0.999), False),
    ((0.999, 0.999), False),
]


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def decode_png(data):
    """(width, height, rows of RGB tuples) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file")
    pos, header, idat = 8, None, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if zlib.crc32(kind + body) != struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]:
            raise ValueError(f"bad CRC in chunk {kind!r}")
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
        pos += 12 + length
    if header is None:
        raise ValueError("no IHDR chunk")
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unsupported PNG: depth {depth}, colour type {colour}, interlace {interlace}")
    channels = 3 if colour == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    if len(raw) != height * (stride + 1):
        raise ValueError("image data has the wrong size")

    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            predictor = (0, left, up, (left + up) // 2, paeth(left, up, upper_left))[kind]
            line[i] = (line[i] + predictor) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return width, height, rows


def colour(text):
    """An R,G,B triple of bytes."""
    try:
        channels = tuple(int(part) for part in text.split(","))
    except ValueError:
        channels = ()
    if len(channels) != 3 or not all(0 <= c <= 255 for c in channels):
        raise argparse.ArgumentTypeError(f"not an R,G,B colour of bytes: {text!r}")
    return channels


def main():
    parser = argparse.ArgumentParser(description=__doc__.strip().splitlines()[0])
    parser.add_argument("picture")
    parser.add_argument("--triangle", type=colour, default=TRIANGLE)
    parser.add_argument("--background", type=colour, default=BACKGROUND)
    arguments = parser.parse_args()
    path = arguments.picture
    try:
        with open(path, "rb") as f:
            width, height, rows = decode_png(f.read())
    except (OSError, ValueError, zlib.error, struct.error, IndexError) as error:
        print(f"{path}: {error}", file=sys.stderr)
        return 1

    wrong = []
    for (fx, fy), inside in SAMPLES:
        expected = arguments.triangle if inside else arguments.background
        x, y = int(fx * width), int(fy * height)
        actual = rows[y][x]
        if any(abs(a - e) > TOLERANCE for a, e in zip(actual, expected)):
            wrong.append(f"pixel ({x}, {y}) is {actual}, expected {expected}")
    for line in wrong:
        print(f"{path}: {line}", file=sys.stderr)
    return 1 if wrong else 0


if __name__ == "__main__":
    sys.exit(main())
