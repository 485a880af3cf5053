#!/usr/bin/env python3
"""Writes a one-colour PNG of any size as a small file.

usage: huge_png.py PATH WIDTH HEIGHT [GREY]

An 8-bit greyscale picture whose rows are all the same compress to about a
thousandth of their size: 20000 x 20000 pixels are a file of some 400 KB that
a careless reader decodes into 400 MB or more.
"""

import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def main():
    path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    grey = int(sys.argv[4]) if len(sys.argv) > 4 else 200
    row = b"\x00" + bytes([grey]) * width
    packer = zlib.compressobj(9)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)))
        data = bytearray()
        for _ in range(height):
            data += packer.compress(row)
        data += packer.flush()
        out.write(chunk(b"IDAT", bytes(data)))
        out.write(chunk(b"IEND", b""))


if __name__ == "__main__":
    main()
