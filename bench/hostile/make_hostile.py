#!/usr/bin/env python3
"""Writes the hostile drawings the budgets are measured on, into the folder given.

  make_hostile.py OUT_DIR [--small] [--only NAME...]

polyline.dxf   one LWPOLYLINE of 2*10^6 vertices
hatch.dxf      one HATCH of 10^6 triangle loops (about 70 MB)
imagedefs.dxf  10^5 image definitions, then 3,000 under one key
images.dxf     100 IMAGE entities naming one 8192x8192 PNG (picture.png beside it)
lines.dwf      a classic DWF stream of 10^7 short lines
fanout.dxf     4 KB: nine levels of blocks each inserting the one below ten times (10^9 lines)
amplify.dwf    a package whose 100 KB stream inflates to 5*10^6 lines (60 MB)
descriptors.dwf a package whose manifest names one 400 KB descriptor 10^5 times
minsert.dxf    4.5 KB: one 4096x4096 array of a block of 100 lines
minserts.dxf   10^5 arrays of 100x100 cells of that block (8.5 MB)
emoji.dxf      R2018: a TEXT and an MTEXT of 10^6 emoji each (8 MB)
hugetext.dxf   a line and a TEXT 1e308 high: extents out to 1.7e308
paperline.dxf  R2018: a paper layout, current, holding only a horizontal line
group.dxf      R2018: one GROUP of 3*10^5 lines
--small divides every count by 100, for a quick look; --only NAME... writes only those.
"""
import os
import struct
import sys
import zipfile
import zlib


def pairs(out, groups):
    out.write("".join(f"{c}\n{v}\n" for c, v in groups))


def entities(path, body):
    with open(path, "w") as out:
        pairs(out, [(0, "SECTION"), (2, "ENTITIES")])
        body(out)
        pairs(out, [(0, "ENDSEC"), (0, "EOF")])


def polyline(path, n):
    def body(out):
        pairs(out, [(0, "LWPOLYLINE"), (8, "0"), (90, n), (70, 0)])
        out.write("".join(f"10\n{k % 1000}\n20\n{k // 1000}\n" for k in range(n)))
    entities(path, body)


def hatch(path, n):
    def body(out):
        pairs(out, [(0, "HATCH"), (8, "0"), (2, "SOLID"), (70, 1), (71, 0), (91, n)])
        for k in range(n):
            x, y = k % 1000, k // 1000
            out.write(f"92\n2\n72\n0\n73\n1\n93\n3\n10\n{x}\n20\n{y}\n10\n{x}.5\n20\n{y}\n"
                      f"10\n{x}\n20\n{y}.5\n97\n0\n")
        pairs(out, [(75, 0), (76, 1), (98, 0)])
    entities(path, body)


def imagedefs(path, n, shared):
    with open(path, "w") as out:
        pairs(out, [(0, "SECTION"), (2, "OBJECTS"), (0, "DICTIONARY"), (5, "C"), (3, "ACAD_IMAGE_DICT"),
                    (350, "D"), (0, "DICTIONARY"), (5, "D")])
        keys = [f"IMG{k}" for k in range(n)] + ["SAME"] * shared
        out.write("".join(f"3\n{key}\n350\n{0x100 + k:X}\n" for k, key in enumerate(keys)))
        for k in range(len(keys)):
            pairs(out, [(0, "IMAGEDEF"), (5, f"{0x100 + k:X}"), (1, f"pic{k}.png"), (10, 64), (20, 64)])
        pairs(out, [(0, "ENDSEC"), (0, "EOF")])


def png(path, side):
    raw = zlib.compress(b"".join(b"\0" + bytes((k * 7) % 256 for k in range(side * 3))
                                 for _ in range(1)) * side, 9)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
                  + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def images(path, picture, count, side):
    png(picture, side)
    with open(path, "w") as out:
        pairs(out, [(0, "SECTION"), (2, "ENTITIES")])
        for k in range(count):
            pairs(out, [(0, "IMAGE"), (5, f"{0x200 + k:X}"), (8, "0"), (10, k * 10), (20, 0),
                        (11, 8 / side), (21, 0), (12, 0), (22, 8 / side), (13, side), (23, side),
                        (340, "1F")])
        pairs(out, [(0, "ENDSEC"), (0, "SECTION"), (2, "OBJECTS"),
                    (0, "DICTIONARY"), (5, "1E"), (3, "ACAD_IMAGE_DICT"), (350, "1D"),
                    (0, "DICTIONARY"), (5, "1D"), (3, "PICTURE"), (350, "1F"),
                    (0, "IMAGEDEF"), (5, "1F"), (1, os.path.basename(picture)), (10, side), (20, side),
                    (0, "ENDSEC"), (0, "EOF")])


def dwf_lines(path, n):
    with open(path, "w") as out:
        out.write("(DWF V00.55)")
        out.write("".join(f"L {k % 1000},{k // 1000} {k % 1000 + 1},{k // 1000}\n" for k in range(n)))
        out.write("(EndOfDWF)")


def fanout(path, depth, width):
    text = "0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nB0\n10\n0\n20\n0\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDBLK\n"
    for level in range(1, depth + 1):
        text += f"0\nBLOCK\n2\nB{level}\n10\n0\n20\n0\n"
        for i in range(width):
            text += f"0\nINSERT\n8\n0\n2\nB{level - 1}\n10\n{i}\n20\n0\n"
        text += "0\nENDBLK\n"
    text += f"0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nINSERT\n8\n0\n2\nB{depth}\n10\n0\n20\n0\n0\nENDSEC\n0\nEOF\n"
    with open(path, "w") as out:
        out.write(text)


def package(path, entries):
    with open(path, "wb") as raw:
        raw.write(b"(DWF V06.00)")
        with zipfile.ZipFile(raw, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
            for name, data in entries:
                z.writestr(name, data)


DESCRIPTOR = ('<ePlot:Page><ePlot:GraphicResource role="2d streaming graphics" '
              'mime="application/x-w2d" href="one.w2d"/></ePlot:Page>')


def dwf_amplify(path, n):
    manifest = '<dwf:Manifest><dwf:Resource role="descriptor" href="d.xml"/></dwf:Manifest>'
    stream = "(W2D V06.00)" + "L 0,0 10,10\n" * n + "(EndOfDWF)"
    package(path, [("manifest.xml", manifest), ("d.xml", DESCRIPTOR), ("one.w2d", stream)])


def dwf_descriptors(path, n):
    manifest = "<dwf:Manifest>" + '<dwf:Resource role="descriptor" href="d&amp;.xml"/>' * n + "</dwf:Manifest>"
    descriptor = DESCRIPTOR[:-len("</ePlot:Page>")] + " " * 400_000 + "</ePlot:Page>"
    package(path, [("manifest.xml", manifest), ("d&.xml", descriptor),
                   ("one.w2d", "(W2D V06.00)L 0,0 10,0\n(EndOfDWF)")])


def line_block(out, name, lines):
    pairs(out, [(0, "BLOCK"), (8, "0"), (2, name), (70, 0), (10, 0), (20, 0), (30, 0), (3, name)])
    for k in range(lines):
        pairs(out, [(0, "LINE"), (8, "0"), (10, 0), (20, k * 0.1), (11, 1), (21, k * 0.1)])
    pairs(out, [(0, "ENDBLK"), (8, "0")])


def minserts(path, arrays, side, lines=100):
    with open(path, "w") as out:
        pairs(out, [(0, "SECTION"), (2, "BLOCKS")])
        line_block(out, "CELL", lines)
        pairs(out, [(0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES")])
        for k in range(arrays):
            pairs(out, [(0, "INSERT"), (8, "0"), (2, "CELL"), (10, (k % 1000) * side * 2),
                        (20, (k // 1000) * side * 2), (70, side), (71, side), (44, 2), (45, 2)])
        pairs(out, [(0, "ENDSEC"), (0, "EOF")])


def emoji(path, n):
    # Written by hand: R2018 text is UTF-8, and an MTEXT carries its text in 250-character
    # pieces before the last.
    text = "\U0001F600" * n
    with open(path, "w", encoding="utf-8") as out:
        pairs(out, [(0, "SECTION"), (2, "HEADER"), (9, "$ACADVER"), (1, "AC1032"), (9, "$DWGCODEPAGE"),
                    (3, "ANSI_1252"), (0, "ENDSEC"), (0, "SECTION"), (2, "ENTITIES"),
                    (0, "TEXT"), (8, "0"), (10, 0), (20, 0), (40, 1), (1, text),
                    (0, "MTEXT"), (8, "0"), (10, 0), (20, -10), (40, 1), (41, 100)])
        for k in range(0, n - 250, 250):
            pairs(out, [(3, text[k:k + 250])])
        pairs(out, [(1, text[(n - 1) // 250 * 250:]), (0, "ENDSEC"), (0, "EOF")])


def hugetext(path):
    entities(path, lambda out: pairs(out, [
        (0, "LINE"), (8, "0"), (10, 0), (20, 0), (11, 100), (21, 50),
        (0, "TEXT"), (8, "0"), (10, 0), (20, 0), (40, 1e308), (1, "HUGE")]))


def paperline(path):
    import ezdxf  # the system's python3 has it
    doc = ezdxf.new("R2018")
    layout = doc.layouts.get("Layout1")
    layout.add_line((10, 100), (400, 100))
    doc.layouts.set_active_layout("Layout1")
    doc.header["$TILEMODE"] = 0  # the paper layout is what the drawing shows
    doc.saveas(path)


def group(path, n):
    import ezdxf
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    lines = [msp.add_line((k % 1000, k // 1000), (k % 1000 + 0.5, k // 1000 + 0.5))
             for k in range(n)]
    doc.groups.new("BIG").set_data(lines)
    doc.saveas(path)


def main():
    out = sys.argv[1]
    div = 100 if "--small" in sys.argv else 1
    only = sys.argv[sys.argv.index("--only") + 1:] if "--only" in sys.argv else None
    os.makedirs(out, exist_ok=True)
    makers = {
        "polyline.dxf": lambda p: polyline(p, 2_000_000 // div),
        "hatch.dxf": lambda p: hatch(p, 1_000_000 // div),
        "imagedefs.dxf": lambda p: imagedefs(p, 100_000 // div, 3_000 // div),
        "images.dxf": lambda p: images(p, os.path.join(out, "picture.png"), 100,
                                       8192 // (8 if div > 1 else 1)),
        "lines.dwf": lambda p: dwf_lines(p, 10_000_000 // div),
        "fanout.dxf": lambda p: fanout(p, 9 if div == 1 else 5, 10),
        "amplify.dwf": lambda p: dwf_amplify(p, 5_000_000 // div),
        "descriptors.dwf": lambda p: dwf_descriptors(p, 100_000 // div),
        "minsert.dxf": lambda p: minserts(p, 1, 4096 // (10 if div > 1 else 1)),
        "minserts.dxf": lambda p: minserts(p, 100_000 // div, 100),
        "emoji.dxf": lambda p: emoji(p, 1_000_000 // div),
        "hugetext.dxf": hugetext,
        "paperline.dxf": paperline,
        "group.dxf": lambda p: group(p, 300_000 // div),
    }
    for name, make in makers.items():
        if only is None or name in only:
            try:
                make(os.path.join(out, name))
            except ImportError as e:
                print(f"{name} left out: {e} ({sys.executable})")


if __name__ == "__main__":
    main()
