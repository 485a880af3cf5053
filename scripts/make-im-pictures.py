#!/usr/bin/python3
"""Draws the chat's own small pictures as PNG files, with the standard library only.

  make-im-pictures.py emoji <folder>         faces named by the hex of the emoji's UTF-8 bytes
  make-im-pictures.py viewer-icons <folder>  the image viewer's tool icons
  make-im-pictures.py heads <folder>         the default heads of people without their own picture
"""

import math
import os
import struct
import sys
import zlib


def write_png(path, size, pixel):
    """pixel(x, y) -> (r, g, b, a)."""
    rows = bytearray()
    for y in range(size):
        rows.append(0)
        for x in range(size):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", header))
        out.write(chunk(b"IDAT", zlib.compress(bytes(rows), 9)))
        out.write(chunk(b"IEND", b""))


CLEAR = (0, 0, 0, 0)
INK = (60, 40, 20, 255)
# The viewer's tools sit on the skin's tool bar, black or white: a mid blue
# reads on both.
TOOL_INK = (43, 123, 214, 255)


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return (int(r * 255), int(g * 255), int(b * 255), 255)


def face(index):
    size = 32
    c = (size - 1) / 2
    skin = hsv((0.12 + 0.04 * (index % 5)) % 1.0, 0.75, 0.98)
    mouth = index % 4

    def pixel(x, y):
        dx, dy = x - c, y - c
        r = math.hypot(dx, dy)
        if r > 14.5:
            return CLEAR
        if r > 13.2:
            return INK
        for ex in (-5, 5):
            if math.hypot(dx - ex, dy + 4) < 2.2 + (index % 3) * 0.4:
                return INK
        if mouth == 0 and 6.5 < r < 8.2 and dy > 2:          # smile
            return INK
        if mouth == 1 and abs(dy - 6) < 1.0 and abs(dx) < 6:  # straight
            return INK
        if mouth == 2 and math.hypot(dx, dy - 6) < 3.2:      # open
            return INK
        if mouth == 3 and 6.5 < math.hypot(dx, dy - 13) < 8.2 and dy > 3:  # frown
            return INK
        return skin

    return size, pixel


def emoji(folder):
    os.makedirs(folder, exist_ok=True)
    for index in range(24):
        code = chr(0x1F600 + index).encode("utf-8").hex()
        size, pixel = face(index)
        write_png(os.path.join(folder, code + ".png"), size, pixel)


def arrow(direction):
    def pixel(x, y):
        dx = x if direction > 0 else 23 - x
        dy = abs(y - 11.5)
        if 12 <= dx <= 19 and dy <= 8 - (dx - 12):   # head
            return TOOL_INK
        if 4 <= dx < 12 and dy <= 2:                 # shaft
            return TOOL_INK
        return CLEAR
    return pixel


def magnifier(plus):
    def pixel(x, y):
        r = math.hypot(x - 10, y - 10)
        if 6 <= r <= 8:
            return TOOL_INK
        if x >= 15 and y >= 15 and abs((x - 15) - (y - 15)) <= 1.5 and x <= 22:
            return TOOL_INK
        if abs(y - 10) <= 1 and abs(x - 10) <= 3:
            return TOOL_INK
        if plus and abs(x - 10) <= 1 and abs(y - 10) <= 3:
            return TOOL_INK
        return CLEAR
    return pixel


def help_icon(x, y):
    r = math.hypot(x - 11.5, y - 11.5)
    if 9.5 <= r <= 11.5:
        return TOOL_INK
    if abs(x - 11.5) <= 1.5 and (6 <= y <= 13 or 16 <= y <= 18):
        return TOOL_INK
    return CLEAR


def viewer_icons(folder):
    os.makedirs(folder, exist_ok=True)
    icons = {
        "toLeft.png": arrow(-1),
        "toRight.png": arrow(1),
        "large.png": magnifier(True),
        "small.png": magnifier(False),
        "help.png": help_icon,
    }
    for name, pixel in icons.items():
        write_png(os.path.join(folder, name), 24, pixel)


def head(back):
    """A light head-and-shoulders silhouette on a round disc of its own colour."""
    size = 64
    c = (size - 1) / 2
    light = (244, 246, 248)

    def inside(x, y):
        dx, dy = x - c, y - c
        if math.hypot(dx, dy) > 31.5:
            return None
        if math.hypot(dx, dy + 9) < 11:                       # head
            return light
        if dy > 8 and math.hypot(dx / 19.0, (dy - 24) / 14.0) < 1:  # shoulders
            return light
        return back

    def pixel(x, y):
        # Four samples a pixel give the edges a smooth, partly clear border.
        seen = [inside(x + ox, y + oy) for ox in (-0.25, 0.25) for oy in (-0.25, 0.25)]
        hits = [s for s in seen if s is not None]
        if not hits:
            return CLEAR
        rgb = [sum(h[i] for h in hits) // len(hits) for i in range(3)]
        return (rgb[0], rgb[1], rgb[2], 255 * len(hits) // len(seen))

    return size, pixel


def heads(folder):
    os.makedirs(folder, exist_ok=True)
    colours = {
        "default_profile.png": (96, 125, 158),   # anyone
        "default_kfzy.png": (38, 150, 128),      # the service's advisers
        "default_tgzl.png": (214, 128, 40),      # the investment assistants
        "default_zg.png": (132, 92, 196),        # a diagnosis conversation
    }
    for name, back in colours.items():
        size, pixel = head(back)
        write_png(os.path.join(folder, name), size, pixel)


if __name__ == "__main__":
    modes = {"emoji": emoji, "viewer-icons": viewer_icons, "heads": heads}
    if len(sys.argv) != 3 or sys.argv[1] not in modes:
        sys.exit(__doc__)
    modes[sys.argv[1]](sys.argv[2])
