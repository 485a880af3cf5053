#!/usr/bin/env python3
"""Writes small picture files whose decoding costs far more than the sizes
their decoders report, for the picture reader's tests.

  lying_pictures.py gifscreen OUT W H     a GIF of one 1 x 1 frame on a
                                          logical screen of W x H
  lying_pictures.py gifframes OUT N       a GIF of N frames of 1 x 1
  lying_pictures.py icopng OUT PNG        an ICO whose one entry says 256 x 256
                                          and holds the PNG file PNG
  lying_pictures.py icorepeat OUT PNG N   an ICO of N entries that all name
                                          the one PNG file PNG
  lying_pictures.py icomany OUT PNG N     an ICO of N entries, each naming a
                                          copy of the PNG file PNG of its own
  lying_pictures.py progressive OUT W H STEPS
                                          a grey progressive JPEG of W x H in
                                          three components whose every AC
                                          coefficient is sent in STEPS
                                          successive-approximation scans:
                                          1 + 3 * 63 * STEPS legal scans
                                          (STEPS 1..14)
  lying_pictures.py progressiveat OUT W H SCANS AT
                                          a grey progressive JPEG of W x H in
                                          SCANS legal scans (2..190) whose last
                                          scan's marker starts at byte AT: the
                                          scan before it ends in zeros and a
                                          stuffed zero up to there
  lying_pictures.py sequential OUT W H N  a grey sequential JPEG of W x H in N
                                          components, each in a scan of its
                                          own (N 3 reads as YCbCr, 4 as CMYK)
  lying_pictures.py jpegsegments OUT JPEG MARKER N [BYTES]
                                          the JPEG file JPEG with N segments
                                          of MARKER (hex: FE a comment, E1 an
                                          APP1) of BYTES bytes each (0 unless
                                          given) after its start marker
  lying_pictures.py jpeginsert OUT JPEG WHERE HEX N
                                          the JPEG file JPEG with N copies of
                                          the bytes HEX after its start
                                          marker (WHERE start: FF makes fill
                                          bytes before the next marker) or
                                          before its end marker (WHERE end:
                                          at the end of its last scan's data)
  lying_pictures.py pngtext OUT PNG TYPE N BYTES
                                          the PNG file PNG with N text chunks
                                          of TYPE (tEXt, zTXt or iTXt, the
                                          last two compressed) after its
                                          header, each BYTES bytes of text
  lying_pictures.py pngdata OUT W H SPLIT a grey PNG of W x H whose image data
                                          is stored uncompressed in chunks of
                                          SPLIT bytes
  lying_pictures.py gifblocks OUT N       a GIF of one 1 x 1 frame after a
                                          comment in N one-byte sub-blocks
  lying_pictures.py pngpad OUT PNG BYTES  the PNG file PNG made BYTES long by a
                                          private chunk that decoders skip

The pictures are one colour, so the files stay small: a progressive JPEG of
7000 x 7000 in 2080 scans is about 300 KB, a sequential one of 7000 x 7000
in four scans 770 KB. Those made from a given file are as large as asked.
"""

import struct
import sys
import zlib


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


def ico_entries(pngs, names):
    """An ICO whose entries name, in order, the PNGs at the indexes names."""
    head = struct.pack("<HHH", 0, 1, len(names))
    offsets = []
    at = 6 + 16 * len(names)
    for png in pngs:
        offsets.append(at)
        at += len(png)
    entries = b"".join(struct.pack("<BBBBHHII", 0, 0, 0, 0, 1, 32, len(pngs[n]), offsets[n]) for n in names)
    return head + entries + b"".join(pngs)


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


def progressive_start(width, height):
    """A progressive JPEG's header and its DC scan; with the blocks' AC band
    of end-of-band runs that every AC scan may carry."""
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
    return out, eob_runs(blocks)


def progressive(width, height, steps):
    out, band = progressive_start(width, height)
    for component in (1, 2, 3):
        for k in range(1, 64):
            for step in range(steps):
                al = steps - 1 - step
                ah = 0 if step == 0 else al + 1
                out += segment(0xDA, bytes([1, component, 0x00, k, k, (ah << 4) | al])) + band
    out += b"\xff\xd9"
    return bytes(out)


def progressive_at(width, height, scans, at):
    """The DC scan, then AC first scans of one band each; the scan before the
    last is padded so that the last one's marker starts at byte at."""
    out, band = progressive_start(width, height)
    bands = [(c, k) for c in (1, 2, 3) for k in range(1, 64)][:scans - 1]
    for i, (component, k) in enumerate(bands):
        if i == len(bands) - 1:
            # Past the scan's blocks the decoder skips to the next marker.
            pad = at - len(out) - 3
            if pad < 0:
                sys.exit("AT is too near the start")
            out += b"\x00" * pad + b"\xff\x00\x00"
        out += segment(0xDA, bytes([1, component, 0x00, k, k, 0])) + band
    out += b"\xff\xd9"
    return bytes(out)


def sequential(width, height, components):
    """Every block of every component is DC difference 0, then end of block:
    one 1-bit code from each table, two bits a block."""
    blocks = ((width + 7) // 8) * ((height + 7) // 8)
    out = bytearray(b"\xff\xd8")
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, components)
                   + b"".join(bytes([c, 0x11, 0]) for c in range(1, components + 1)))
    out += segment(0xC4, b"\x00" + bytes([1] + [0] * 15) + b"\x00")  # DC: "0" is category 0
    out += segment(0xC4, b"\x10" + bytes([1] + [0] * 15) + b"\x00")  # AC: "0" is end of block
    bits = 2 * blocks
    data = b"\x00" * (bits // 8) + (bytes([(1 << (8 - bits % 8)) - 1]) if bits % 8 else b"")
    for c in range(1, components + 1):
        out += segment(0xDA, bytes([1, c, 0x00, 0, 63, 0])) + data
    out += b"\xff\xd9"
    return bytes(out)


HEADER_END = 8 + 8 + 13 + 4  # a PNG's signature and IHDR chunk


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def png_text(png, kind, count, size):
    text = b"\x00" * size
    if kind == b"tEXt":
        body = b"Comment\x00" + b"a" * size
    elif kind == b"zTXt":
        body = b"Comment\x00\x00" + zlib.compress(text, 9)
    else:
        body = b"Comment\x00\x01\x00\x00\x00" + zlib.compress(text, 9)
    return png[:HEADER_END] + png_chunk(kind, body) * count + png[HEADER_END:]


def png_data(width, height, split):
    raw = b"".join(b"\x00" + b"\xc8" * width for _ in range(height))
    stream = zlib.compress(raw, 0)
    out = bytearray(b"\x89PNG\r\n\x1a\n")
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
    for at in range(0, len(stream), split):
        out += png_chunk(b"IDAT", stream[at:at + split])
    out += png_chunk(b"IEND", b"")
    return bytes(out)


def gif_blocks(count):
    out = bytearray(b"GIF89a") + struct.pack("<HHBBB", 1, 1, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    out += b"\x21\xfe" + b"\x01a" * count + b"\x00"
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, 1, 1, 0) + b"\x02\x02\x4c\x01\x00"
    out += b"\x3b"
    return bytes(out)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    mode, path = sys.argv[1], sys.argv[2]
    if mode == "gifscreen":
        data = gif(int(sys.argv[3]), int(sys.argv[4]), 1)
    elif mode == "gifframes":
        data = gif(1, 1, int(sys.argv[3]))
    elif mode == "icopng":
        with open(sys.argv[3], "rb") as f:
            data = ico(f.read())
    elif mode == "icorepeat":
        data = ico_entries([read(sys.argv[3])], [0] * int(sys.argv[4]))
    elif mode == "icomany":
        count = int(sys.argv[4])
        data = ico_entries([read(sys.argv[3])] * count, list(range(count)))
    elif mode == "progressiveat":
        scans = int(sys.argv[5])
        if not 2 <= scans <= 190:
            sys.exit("SCANS is 2..190")
        data = progressive_at(int(sys.argv[3]), int(sys.argv[4]), scans, int(sys.argv[6]))
    elif mode == "progressive":
        steps = int(sys.argv[5])
        if not 1 <= steps <= 14:
            sys.exit("STEPS is 1..14")
        data = progressive(int(sys.argv[3]), int(sys.argv[4]), steps)
    elif mode == "sequential":
        data = sequential(int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif mode == "jpegsegments":
        jpeg = read(sys.argv[3])
        size = int(sys.argv[6]) if len(sys.argv) > 6 else 0
        data = jpeg[:2] + segment(int(sys.argv[4], 16), b"c" * size) * int(sys.argv[5]) + jpeg[2:]
    elif mode == "jpeginsert":
        jpeg = read(sys.argv[3])
        at = 2 if sys.argv[4] == "start" else len(jpeg) - 2
        data = jpeg[:at] + bytes.fromhex(sys.argv[5]) * int(sys.argv[6]) + jpeg[at:]
    elif mode == "pngtext":
        data = png_text(read(sys.argv[3]), sys.argv[4].encode(), int(sys.argv[5]), int(sys.argv[6]))
    elif mode == "pngdata":
        data = png_data(int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif mode == "gifblocks":
        data = gif_blocks(int(sys.argv[3]))
    elif mode == "pngpad":
        png = read(sys.argv[3])
        pad = max(0, int(sys.argv[4]) - len(png) - 12)
        data = png[:HEADER_END] + png_chunk(b"prVt", b"\x00" * pad) + png[HEADER_END:]
    else:
        sys.exit(f"unknown mode {mode}")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
