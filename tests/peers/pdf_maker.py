#!/usr/bin/env python3
"""Writes small PDF files by hand, for the PDF renderer and viewer tests.

  pdf_maker.py pages OUT W,H[:W,H...]    one page per size (points); each page
                                         is white with a coloured block, a
                                         stripe and a curved shape that differ
                                         from page to page
  pdf_maker.py badpage OUT N             /Count says N pages, the page tree
                                         holds only the first one
  pdf_maker.py brokenpage OUT W,H[:W,H...] K
                                         like "pages", but page K (0-based)
                                         is an empty page-tree node that
                                         claims one page: that page cannot
                                         be loaded, the others are intact
  pdf_maker.py looptree OUT              one page, then a page-tree node
                                         whose kid is the root again
  pdf_maker.py sharedtree OUT DEPTH      one page reached through DEPTH
                                         levels of nodes that each name the
                                         next level twice: 2^DEPTH pages
                                         that all load, in a few hundred bytes
  pdf_maker.py jbig2 OUT W H             one page of 200 x 200 points that
                                         draws a white JBIG2 image of W x H
                                         pixels (MMR coded: one bit a row)
  pdf_maker.py slowpage OUT DEPTH FANOUT one page of 200 x 200 points whose
                                         content draws a form that draws the
                                         next FANOUT times, DEPTH levels
                                         deep: FANOUT^DEPTH filled squares
  pdf_maker.py mesh OUT TYPE COUNT       one page of 200 x 200 points whose
                                         content is one "sh" of a Flate mesh
                                         shading: TYPE 4 draws COUNT
                                         triangles, TYPE 6 COUNT Coons
                                         patches, each covering the page
  pdf_maker.py type3mesh OUT TYPE COUNT [TIMES]
                                         like "mesh", but the shading is drawn
                                         by the one glyph of a Type 3 font,
                                         which the page's text shows TIMES
                                         times (1 unless given)
  pdf_maker.py flateimage OUT W H N      one page of 200 x 200 points that
                                         draws a black Flate image of W x H
                                         pixels with N components (1 grey,
                                         3 RGB) at 8 bits
  pdf_maker.py longpath OUT OP COUNT     one page of 200 x 200 points whose
                                         Flate content is one path of COUNT
                                         segments zigzagging from the bottom
                                         of the page to its top, painted by
                                         OP: S (stroke), f (fill), W (a clip,
                                         then a square filled in it) or D
                                         (a stroke dashed every 0.4 points,
                                         of segments across the page); O
                                         fills COUNT small circles instead
  pdf_maker.py type3rects OUT COUNT TIMES [SIZE [COLOUR]]
                                         one page of 200 x 200 points whose
                                         text shows TIMES times the one glyph
                                         of a Type 3 font, whose Flate
                                         content fills COUNT small squares;
                                         the text's font size is SIZE (200
                                         unless given: the glyph fills the
                                         page), and the glyph sets its own
                                         colour unless COLOUR is "inherit"
                                         (it then paints in the text's)
  pdf_maker.py type3forms OUT DEPTH FANOUT TIMES [COLOUR]
                                         like "type3rects", but the glyph
                                         draws a form that draws the next
                                         FANOUT times, DEPTH levels deep:
                                         FANOUT^DEPTH squares a glyph
  pdf_maker.py rules OUT KIND            one A4 page of dashed and dotted
                                         lines as reports draw them: KIND
                                         "dotted" one dotted rule across the
                                         page, "vertical" a dashed line of
                                         the page's height, "box" a dashed
                                         box, "table" a table of dotted rules
                                         in both directions
  pdf_maker.py widetree OUT KIDS         one page, then a page-tree node
                                         that names that page KIDS times
  pdf_maker.py deeptree OUT DEPTH CLAIM  one page under a chain of DEPTH
                                         page-tree nodes, each claiming CLAIM
                                         pages
  pdf_maker.py noxref OUT COUNT          one page, then COUNT objects of some
                                         90 bytes each, and no cross-reference
                                         table or trailer: a reader rebuilds
                                         them by reading every object
"""

import struct
import sys
import zlib

COLOURS = [(0.85, 0.1, 0.1), (0.1, 0.6, 0.2), (0.1, 0.2, 0.85), (0.9, 0.7, 0.1),
           (0.6, 0.1, 0.7), (0.1, 0.7, 0.7)]


def content(index, w, h):
    r, g, b = COLOURS[index % len(COLOURS)]
    bw, bh = w // 2, h // 3
    ops = [
        f"{r} {g} {b} rg",
        f"{w // 8} {h // 2} {bw} {bh} re f",
        "0 0 0 rg",
        f"0 {h // 10} {w} {max(2, h // 20)} re f",
        f"{b} {r} {g} rg",
        f"{w // 4} {h // 8} m {w // 2} {h // 2} {w * 3 // 4} 0 {w - 4} {h // 4} c {w // 4} {h // 4} l h f",
    ]
    return ("\n".join(ops) + "\n").encode()


def write_pdf(path, objects, root, xref=True):
    out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
    if not xref:
        with open(path, "wb") as f:
            f.write(out)
        return
    xref = len(out)
    out += f"xref\n0 {len(objects) + 1}\n".encode()
    out += b"0000000000 65535 f \n"
    for offset in offsets:
        out += f"{offset:010d} 00000 n \n".encode()
    out += f"trailer\n<< /Size {len(objects) + 1} /Root {root} 0 R >>\nstartxref\n{xref}\n%%EOF\n".encode()
    with open(path, "wb") as f:
        f.write(out)


def stream(data):
    return f"<< /Length {len(data)} >>\nstream\n".encode() + data + b"\nendstream"


def one_page(contents, width=200, height=200, resources=b"<< >>", kids=b"3 0 R", count=1):
    """1 catalog, 2 pages, 3 the page, 4 its contents: the objects every
    one-page file here begins with."""
    return [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [" + kids + b"] /Count " + str(count).encode() + b" >>",
        f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {width} {height}] /Resources ".encode() + resources
        + b" /Contents 4 0 R >>",
        contents,
    ]


def make(path, sizes, count=None, broken=None):
    # 1 catalog, 2 pages, then page/content pairs
    kids = []
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    for index, (w, h) in enumerate(sizes):
        page_no = len(objects) + 1
        kids.append(f"{page_no} 0 R")
        if index == broken:
            objects.append(b"<< /Type /Pages /Parent 2 0 R /Kids [] /Count 1 >>")
            continue
        objects.append(f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {w} {h}] "
                       f"/Resources << >> /Contents {page_no + 1} 0 R >>".encode())
        objects.append(stream(content(index, w, h)))
    total = len(sizes) if count is None else count
    objects[1] = f"<< /Type /Pages /Kids [{' '.join(kids)}] /Count {total} >>".encode()
    write_pdf(path, objects, 1)


def make_loop(path):
    # 1 catalog, 2 root, 3 page, 4 content, 5 node pointing back at the root
    objects = one_page(stream(content(0, 200, 100)), height=100, kids=b"3 0 R 5 0 R", count=3) + [
        b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 2 >>",
    ]
    write_pdf(path, objects, 1)


def make_shared(path, depth):
    # 1 catalog, 2 page, 3 content, then one node per level; the last is the root
    objects = [None,
               b"<< /Type /Page /MediaBox [0 0 200 100] /Resources << >> /Contents 3 0 R >>",
               stream(content(1, 200, 100))]
    below, count = 2, 1
    for _ in range(depth):
        count *= 2
        objects.append(f"<< /Type /Pages /Kids [{below} 0 R {below} 0 R] /Count {count} >>".encode())
        below = len(objects)
    objects[0] = f"<< /Type /Catalog /Pages {below} 0 R >>".encode()
    write_pdf(path, objects, 1)


def image_page(path, image):
    # 1 catalog, 2 pages, 3 page, 4 content, 5 the image
    draw = b"q 200 0 0 200 0 0 cm /Im0 Do Q\n"
    objects = one_page(stream(draw), resources=b"<< /XObject << /Im0 5 0 R >> >>") + [image]
    write_pdf(path, objects, 1)


def jbig2_segment(number, kind, data):
    # number, flags (type; one-byte page association), no referred segments, page 1
    return struct.pack(">IBBBI", number, kind, 0, 1, len(data)) + data


def make_jbig2(path, width, height):
    page_info = struct.pack(">IIIIBH", width, height, 0, 0, 0, 0)
    # An all-white row below an all-white row is one vertical-mode-0 code
    # ("1") in MMR; the last byte is padded with ones as well.
    rows = b"\xff" * ((height + 7) // 8)
    region = struct.pack(">IIIIB", width, height, 0, 0, 0) + b"\x01" + rows
    data = jbig2_segment(0, 48, page_info) + jbig2_segment(1, 38, region)
    image = (f"<< /Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace /DeviceGray "
             f"/BitsPerComponent 1 /Filter /JBIG2Decode /Length {len(data)} >>\nstream\n").encode()
    image_page(path, image + data + b"\nendstream")


def make_slow(path, depth, fanout):
    # 1 catalog, 2 pages, 3 page, 4 content, then the forms 5 .. 5 + depth - 1
    forms = []
    for level in range(depth):
        if level == depth - 1:
            body = b"0 0 0 rg 10 10 20 20 re f\n"
            resources = b"<< >>"
        else:
            body = b"/F Do\n" * fanout
            resources = f"<< /XObject << /F {6 + level} 0 R >> >>".encode()
        forms.append(f"<< /Type /XObject /Subtype /Form /BBox [0 0 200 200] /Resources ".encode() + resources
                     + f" /Length {len(body)} >>\nstream\n".encode() + body + b"\nendstream")
    objects = one_page(stream(b"/F Do\n"), resources=b"<< /XObject << /F 5 0 R >> >>") + forms
    write_pdf(path, objects, 1)


def mesh_data(kind, count):
    # 16-bit coordinates over the page, 8-bit flags and RGB colours. Each
    # triangle (type 4) or patch (type 6) spans the whole page, and each
    # starts afresh (flag 0), so that none shares work with the one before.
    def point(x, y):
        return struct.pack(">HH", x, y)
    out = bytearray()
    if kind == 4:
        triangle = (b"\x00" + point(0, 0) + b"\xff\x00\x00" + b"\x00" + point(65535, 0) + b"\x00\xff\x00"
                    + b"\x00" + point(0, 65535) + b"\x00\x00\xff")
        for _ in range(count):
            out += triangle
    else:
        # Twelve boundary points, clockwise from the lower left corner.
        third, two = 21845, 43690
        edge = [(0, 0), (0, third), (0, two), (0, 65535), (third, 65535), (two, 65535), (65535, 65535),
                (65535, two), (65535, third), (65535, 0), (two, 0), (third, 0)]
        patch = b"\x00" + b"".join(point(x, y) for x, y in edge) + b"\xff\x00\x00\x00\xff\x00\x00\x00\xff\xff\xff\x00"
        for _ in range(count):
            out += patch
    return zlib.compress(bytes(out), 9)


def mesh_shading(kind, count, side):
    data = mesh_data(kind, count)
    return (f"<< /ShadingType {kind} /ColorSpace /DeviceRGB /BitsPerCoordinate 16 /BitsPerComponent 8 "
            f"/BitsPerFlag 8 /Decode [0 {side} 0 {side} 0 1 0 1 0 1] /Filter /FlateDecode "
            f"/Length {len(data)} >>\nstream\n").encode() + data + b"\nendstream"


def make_mesh(path, kind, count):
    # 1 catalog, 2 pages, 3 page, 4 content, 5 the shading
    shading = mesh_shading(kind, count, 200)
    objects = one_page(stream(b"/Sh0 sh\n"), resources=b"<< /Shading << /Sh0 5 0 R >> >>") + [shading]
    write_pdf(path, objects, 1)


def type3_page(times, glyph_resources, glyph, size=200):
    """A page showing the one glyph of a Type 3 font times times, over
    itself: 1 catalog, 2 pages, 3 page, 4 content, 5 the font, 6 its glyph.
    The glyph is 1000 units of a 0.001 font matrix: at 200 points it fills
    the page."""
    # Each glyph is one em wide; the text steps back an em after each, so
    # that all of them are drawn over the page.
    text = stream(f"BT /F1 {size} Tf 0 0 Td [".encode() + b"(A) 1000 " * times + b"] TJ ET\n")
    return one_page(text, resources=b"<< /Font << /F1 5 0 R >> >>") + [
        b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
        b"/CharProcs << /g 6 0 R >> /Encoding << /Type /Encoding /Differences [65 /g] >> "
        b"/FirstChar 65 /LastChar 65 /Widths [1000] /Resources << "
        + (glyph_resources + b" " if glyph_resources else b"") + b">> >>",
        glyph,
    ]


def make_type3_mesh(path, kind, count, times):
    # 7: the glyph's shading.
    objects = type3_page(times, b"/Shading << /Sh0 7 0 R >>", stream(b"1000 0 d0\n/Sh0 sh\n"))
    objects.append(mesh_shading(kind, count, 1000))
    write_pdf(path, objects, 1)


def make_flate_image(path, width, height, components):
    # All samples 0 (black). After a full flush the compressor starts over,
    # so every further megabyte of zeros compresses to the same bytes: the
    # maker compresses two and repeats the second (a raw deflate stream, with
    # the zlib header and checksum written here).
    total = width * height * components
    chunk = bytes(1 << 20)
    packer = zlib.compressobj(9, zlib.DEFLATED, -15)
    data = bytearray(b"\x78\xda")
    checksum = 1
    repeated = b""
    left = total
    while left >= len(chunk):
        if len(repeated) == 0 or left == total:
            block = packer.compress(chunk) + packer.flush(zlib.Z_FULL_FLUSH)
            if left != total:
                repeated = block
        else:
            block = repeated
        data += block
        checksum = zlib.adler32(chunk, checksum)
        left -= len(chunk)
    data += packer.compress(chunk[:left]) + packer.flush()
    checksum = zlib.adler32(chunk[:left], checksum)
    data += struct.pack(">I", checksum)
    space = "/DeviceGray" if components == 1 else "/DeviceRGB"
    image = (f"<< /Type /XObject /Subtype /Image /Width {width} /Height {height} /ColorSpace {space} "
             f"/BitsPerComponent 8 /Filter /FlateDecode /Length {len(data)} >>\nstream\n").encode()
    image_page(path, image + bytes(data) + b"\nendstream")


def flate_stream(data):
    packed = zlib.compress(data, 9)
    return f"<< /Length {len(packed)} /Filter /FlateDecode >>\nstream\n".encode() + packed + b"\nendstream"


def make_long_path(path, op, count):
    # 1 catalog, 2 pages, 3 page, 4 content. Each segment spans the page's
    # height, so that the renderer steps each edge across every row.
    ops = ["0 0 1 rg 1 0 0 RG 0 0 m"]
    if op == "O":
        # Small circles on a grid, as a scatter chart draws its dots: four
        # curves each.
        ops = ["0 0 1 rg"]
        k = 0.5523 * 2
        for i in range(count):
            x, y = 6 + (i % 38) * 5, 6 + (i // 38 % 38) * 5
            ops.append(f"{x + 2} {y} m {x + 2} {y + k} {x + k} {y + 2} {x} {y + 2} c "
                       f"{x - k} {y + 2} {x - 2} {y + k} {x - 2} {y} c {x - 2} {y - k} {x - k} {y - 2} {x} {y - 2} c "
                       f"{x + k} {y - 2} {x + 2} {y - k} {x + 2} {y} c h")
        ops.append("f")
        count = 0
    for i in range(count):
        if op == "D":
            ops.append(f"{190 if i % 2 == 0 else 10} {100 + i % 50} l")
        else:
            ops.append(f"{10 + (i % 180)} {200 if i % 2 == 0 else 0} l")
    if op == "D":
        ops.insert(0, "[0.4] 0 d")
    if op != "O":
        ops.append({"S": "S", "D": "S", "f": "f", "W": "h W n 0 0 200 200 re f"}[op])
    objects = one_page(flate_stream(("\n".join(ops) + "\n").encode()))
    write_pdf(path, objects, 1)


def make_type3_rects(path, count, times, size=200, colour="own"):
    # The glyph sets its own colour (d0), so that it is drawn from its
    # content each time it is shown; one that paints in the text's colour
    # is run by the interpreter itself, glyph by glyph.
    squares = "".join(f"{(i * 37) % 950} {(i * 53) % 950} 40 40 re f\n" for i in range(count))
    own = "0 0.5 0 rg\n" if colour != "inherit" else ""
    write_pdf(path, type3_page(times, b"", flate_stream(("1000 0 d0\n" + own + squares).encode()), size), 1)


def make_type3_forms(path, depth, fanout, times, colour="own"):
    # 7 .. 7 + depth - 1: the forms, the glyph drawing the first.
    forms = []
    for level in range(depth):
        if level == depth - 1:
            body = b"10 10 40 40 re f\n"
            resources = b"<< >>"
        else:
            body = b"/F Do\n" * fanout
            resources = f"<< /XObject << /F {8 + level} 0 R >> >>".encode()
        forms.append(b"<< /Type /XObject /Subtype /Form /BBox [0 0 1000 1000] /Resources " + resources
                     + f" /Length {len(body)} >>\nstream\n".encode() + body + b"\nendstream")
    own = b"0 0.5 0 rg\n" if colour != "inherit" else b""
    objects = type3_page(times, b"/XObject << /F 7 0 R >>", stream(b"1000 0 d0\n" + own + b"/F Do\n"))
    write_pdf(path, objects + forms, 1)


def make_rules(path, kind):
    # 1 catalog, 2 pages, 3 page, 4 content.
    ops = ["0 0 0 RG"]
    if kind == "dotted":
        ops += ["1 w 1 J [0 2] 0 d 40 600 m 555 600 l S"]
    elif kind == "vertical":
        ops += ["0.5 w [2 2] 0 d 300 0 m 300 842 l S"]
    elif kind == "box":
        ops += ["1 w [3 2] 0 d 60 200 475 500 re S"]
    elif kind == "table":
        ops += ["0.5 w [1 2] 0 d"]
        ops += [f"40 {100 + 20 * i} m 555 {100 + 20 * i} l" for i in range(33)]
        ops += [f"{40 + 65 * i} 100 m {40 + 65 * i} 740 l" for i in range(9)]
        ops += ["S"]
    objects = one_page(stream(("\n".join(ops) + "\n").encode()), 595, 842)
    write_pdf(path, objects, 1)


def make_wide_tree(path, kids):
    # 1 catalog, 2 root, 3 page, 4 content, 5 a node that names the page
    # kids times. A tree this wide is flat: its depth stays within any
    # bound, and the page is found at once.
    objects = one_page(stream(content(1, 200, 100)), height=100, kids=b"3 0 R 5 0 R") + [
        b"<< /Type /Pages /Parent 2 0 R /Count 0 /Kids [" + b"3 0 R " * kids + b"] >>",
    ]
    write_pdf(path, objects, 1)


def make_deep_tree(path, depth, claim):
    # 1 catalog, 2 page, 3 content, then the nodes, the root last: each
    # names the one below as its only kid.
    objects = [None,
               None,
               stream(content(2, 200, 100))]
    below = 2
    for _ in range(depth):
        objects.append(f"<< /Type /Pages /Kids [{below} 0 R] /Count {claim} >>".encode())
        parent = len(objects)
        if below == 2:
            objects[1] = (f"<< /Type /Page /Parent {parent} 0 R /MediaBox [0 0 200 100] /Resources << >> "
                          f"/Contents 3 0 R >>").encode()
        below = parent
    objects[0] = f"<< /Type /Catalog /Pages {below} 0 R >>".encode()
    write_pdf(path, objects, 1)


def make_no_xref(path, count):
    # 1 catalog, 2 pages, 3 page, 4 content, then the filler
    objects = one_page(stream(content(3, 200, 100)), height=100)
    for i in range(count):
        objects.append(f"<< /Filler {i} /Name /Padding /Values [1 2 3 4 5 6 7 8] /Text (filler object) >>".encode())
    write_pdf(path, objects, 1, xref=False)


def main():
    mode, out = sys.argv[1], sys.argv[2]
    if mode == "pages":
        sizes = [tuple(int(v) for v in item.split(",")) for item in sys.argv[3].split(":")]
        make(out, sizes)
    elif mode == "badpage":
        make(out, [(200, 100)], count=int(sys.argv[3]))
    elif mode == "brokenpage":
        sizes = [tuple(int(v) for v in item.split(",")) for item in sys.argv[3].split(":")]
        make(out, sizes, broken=int(sys.argv[4]))
    elif mode == "looptree":
        make_loop(out)
    elif mode == "sharedtree":
        make_shared(out, int(sys.argv[3]))
    elif mode == "jbig2":
        make_jbig2(out, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "slowpage":
        make_slow(out, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "mesh":
        make_mesh(out, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "type3mesh":
        make_type3_mesh(out, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]) if len(sys.argv) > 5 else 1)
    elif mode == "flateimage":
        make_flate_image(out, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
    elif mode == "longpath":
        make_long_path(out, sys.argv[3], int(sys.argv[4]))
    elif mode == "type3rects":
        make_type3_rects(out, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]) if len(sys.argv) > 5 else 200,
                         sys.argv[6] if len(sys.argv) > 6 else "own")
    elif mode == "type3forms":
        make_type3_forms(out, int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]),
                         sys.argv[6] if len(sys.argv) > 6 else "own")
    elif mode == "rules":
        make_rules(out, sys.argv[3])
    elif mode == "widetree":
        make_wide_tree(out, int(sys.argv[3]))
    elif mode == "deeptree":
        make_deep_tree(out, int(sys.argv[3]), int(sys.argv[4]))
    elif mode == "noxref":
        make_no_xref(out, int(sys.argv[3]))
    else:
        sys.exit(f"unknown mode {mode}")


if __name__ == "__main__":
    main()
