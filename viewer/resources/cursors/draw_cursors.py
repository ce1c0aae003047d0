#!/usr/bin/env python3
"""Draws the viewer's cursor pictures (32 x 32 PNG, black strokes with a white halo so they
show on light and dark drawings). Run it here to rebuild them; hot spots are in the cursor
table of the view widget (vuelix_widgets.cpp)."""

import math
import struct
import zlib

SIZE = 32


def seg(ax, ay, bx, by):
    def d(x, y):
        vx, vy = bx - ax, by - ay
        wx, wy = x - ax, y - ay
        t = max(0.0, min(1.0, (wx * vx + wy * vy) / (vx * vx + vy * vy or 1)))
        return math.hypot(wx - t * vx, wy - t * vy)
    return d


def ring(cx, cy, rx, ry=None, a0=0.0, a1=360.0):
    ry = rx if ry is None else ry
    pts = [(cx + rx * math.cos(math.radians(a)), cy - ry * math.sin(math.radians(a)))
           for a in [a0 + (a1 - a0) * i / 48 for i in range(49)]]
    return path(pts)


def path(pts):
    parts = [seg(*pts[i], *pts[i + 1]) for i in range(len(pts) - 1)]
    return lambda x, y: min(p(x, y) for p in parts)


def box(x0, y0, x1, y1, filled=False):
    outline = path([(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)])
    if not filled:
        return outline
    return lambda x, y: 0.0 if x0 <= x <= x1 and y0 <= y <= y1 else outline(x, y)


def cross(cx, cy, arm=8, gap=2):
    return [seg(cx - arm, cy, cx - gap, cy), seg(cx + gap, cy, cx + arm, cy),
            seg(cx, cy - arm, cx, cy - gap), seg(cx, cy + gap, cx, cy + arm)]


def png(name, shapes):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            d = min(s(x + 0.5, y + 0.5) for s in shapes)
            if d <= 0.75:
                row += bytes([0, 0, 0, 255])
            elif d <= 1.9:
                row += bytes([255, 255, 255, 255])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    head = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(name + ".png", "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) +
                chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def magnifier(extra):
    return [ring(11, 11, 7), seg(16, 16, 25, 25), seg(17, 16, 26, 25), seg(16, 17, 25, 26)] + extra


# Hot spots: the lens centre (11, 11), the cross centre (15, 15), the pencil tip (2, 29).
png("zoom_window", magnifier([box(8, 8, 14, 14)]))
png("zoom_outin", magnifier([seg(8, 9, 14, 9), seg(11, 6, 11, 12), seg(8, 14, 14, 14)]))
png("measure_dist", cross(15, 15, 10) + [seg(19, 26, 30, 26), seg(21, 26, 21, 23),
                                          seg(25, 26, 25, 23), seg(29, 26, 29, 23)])
png("redline", [path([(2, 29), (4, 22), (24, 2), (29, 7), (9, 27), (2, 29)]),
                seg(4, 22, 9, 27), seg(21, 5, 26, 10)])
# The snap cursors: a cross with a mark of what the pointer is on.
marks = {
    "relation_end": [box(20, 20, 27, 27)],
    "relation_on_line": [seg(19, 29, 29, 19)],
    "relation_on_arc": [ring(24, 28, 6, 6, 20, 160)],
    "relation_on_cir": [ring(24, 24, 5)],
    "relation_on_elli": [ring(24, 24, 7, 4)],
    "relation_on_spline": [path([(18, 26), (20, 22), (23, 22), (25, 26), (28, 26), (30, 22)])],
    "relation_on_ployline": [path([(18, 29), (22, 20), (26, 27), (30, 19)])],
    "relation_on_lines": [seg(18, 28, 24, 22), seg(24, 22, 30, 28)],
    "relation_solid": [box(20, 20, 27, 27, filled=True)],
}
for name, mark in marks.items():
    png(name, cross(11, 11, 9) + mark)
