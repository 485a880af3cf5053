#!/usr/bin/env python3
"""Writes small picture files whose decoding costs far more than the sizes
their decoders report, for the picture reader's tests.

  lying_pictures.py gifscreen OUT W H     a GIF of one 1 x 1 frame on a
                                          logical screen of W x H
  lying_pictures.py gifframes OUT N       a GIF of N frames of 1 x 1
  lying_pictures.py icopng OUT PNG        an ICO whose one entry says 256 x 256
                                          and holds the PNG file PNG
  lying_pictures.py progressive OUT W H STEPS
                                          a grey progressive JPEG of W x H in
                                          three components whose every AC
                                          coefficient is sent in STEPS
                                          successive-approximation scans:
                                          1 + 3 * 63 * STEPS legal scans
                                          (STEPS 1..14)

The pictures are one colour, so the files stay small: a progressive JPEG of
7000 x 7000 in 2080 scans is about 300 KB.
"""

import struct
import sys


def gif(screen_w, screen_h, frames):
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", screen_w, screen_h, 0x80, 0, 0)  # a 2-colour global table
    out += b"\x00\x00\x00\xff\xff\xff"
    for _ in range(frames):
        out += b"\x21\xf9\x04\x00\x01\x00\x00\x00"  # graphic control: 1/100 s
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0)
        # LZW, code size 2: clear (4), index 1, end (5) in 3-bit codes
        out += b"\x02\x02\x4c\x01\x00"
    out += b"\x3b"
    return bytes(out)


def ico(png):
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(png), 6 + 16)
    return head + entry + png


class Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.count = 0

    def put(self, value, length):
        for shift in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> shift) & 1)
            self.count += 1
            if self.count == 8:
                self.byte(self.acc)
                self.acc = 0
                self.count = 0

    def byte(self, b):
        self.out.append(b)
        if b == 0xFF:
            self.out.append(0x00)

    def flush(self):
        if self.count:
            self.byte(((self.acc << (8 - self.count)) | ((1 << (8 - self.count)) - 1)) & 0xFF)
            self.acc = 0
            self.count = 0
        return bytes(self.out)


def segment(marker, data):
    return struct.pack(">BBH", 0xFF, marker, len(data) + 2) + data


def eob_runs(blocks):
    """An AC scan in which every block of the band is zero: end-of-band runs.
    Symbol r << 4 says a run of 2^r blocks plus r more bits; its code is r in
    four bits (see the table below)."""
    bits = Bits()
    left = blocks
    while left:
        run = min(left, 32767)
        r = run.bit_length() - 1
        bits.put(r, 4)
        if r:
            bits.put(run - (1 << r), r)
        left -= run
    return bits.flush()


def progressive(width, height, steps):
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    out = bytearray(b"\xff\xd8")
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC2, struct.pack(">BHHB", 8, height, width, 3) + b"\x01\x11\x00\x02\x11\x00\x03\x11\x00")
    # DC: one code "0" for a difference of category 0; AC: fifteen 4-bit codes
    # for the end-of-band runs 0x00, 0x10 ... 0xE0.
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")
    out += segment(0xC4, b"\x10" + bytes([0, 0, 0, 15] + [0] * 12) + bytes(r << 4 for r in range(15)))
    # DC of all three components in one scan: every difference is zero.
    dc_bits = 3 * blocks
    dc = b"\x00" * (dc_bits // 8) + (bytes([(1 << (8 - dc_bits % 8)) - 1]) if dc_bits % 8 else b"")
    out += segment(0xDA, b"\x03\x01\x00\x02\x00\x03\x00" + b"\x00\x00\x00") + dc
    band = eob_runs(blocks)
    for component in (1, 2, 3):
        for k in range(1, 64):
            for step in range(steps):
                al = steps - 1 - step
                ah = 0 if step == 0 else al + 1
                out += segment(0xDA, bytes([1, component, 0x00, k, k, (ah << 4) | al])) + band
    out += b"\xff\xd9"
    return bytes(out)


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "gifscreen":
        data = gif(int(sys.argv[3]), int(sys.argv[4]), 1)
    elif mode == "gifframes":
        data = gif(1, 1, int(sys.argv[3]))
    elif mode == "icopng":
        with open(sys.argv[3], "rb") as f:
            data = ico(f.read())
    elif mode == "progressive":
        steps = int(sys.argv[5])
        if not 1 <= steps <= 14:
            sys.exit("STEPS is 1..14")
        data = progressive(int(sys.argv[3]), int(sys.argv[4]), steps)
    else:
        sys.exit(f"unknown mode {mode}")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
