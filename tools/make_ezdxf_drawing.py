#!/usr/bin/python3
"""Writes a DXF drawing made by ezdxf for the speed benches.

Per 260,000 entities: 200k lines, 20k circles, 20k arcs, 10k texts and 10k light polylines,
scaled to the count asked for, spread over a square of 100 units per square root of the count
(the same density at every size), on a few layers and colours. The seed is fixed, so the same
arguments always give the same file.

With --kind KIND the file holds COUNT entities of one kind only (line, dimension, mtext,
widepline), for the per-kind import bench.

Usage: make_ezdxf_drawing.py [--kind KIND] COUNT OUT.dxf
"""
import math
import random
import sys

import ezdxf


def one_kind(kind, n, out):
    rng = random.Random(44)
    side = 100.0 * math.sqrt(n)
    doc = ezdxf.new("R2010", setup=True)
    msp = doc.modelspace()
    for i in range(n):
        x, y = rng.uniform(0, side), rng.uniform(0, side)
        if kind == "line":
            msp.add_line((x, y), (x + 20, y + 5))
        elif kind == "dimension":
            msp.add_linear_dim(base=(x, y + 5), p1=(x, y), p2=(x + 20, y)).render()
        elif kind == "mtext":
            msp.add_mtext("Paragraph %d\\Pwith a second line of text" % i,
                          dxfattribs={"char_height": 2.5, "width": 40}).set_location((x, y))
        elif kind == "widepline":
            msp.add_lwpolyline([(x, y, 0.5, 0.5), (x + 10, y, 1.0, 0.2), (x + 10, y + 10, 0.3, 0.3)],
                               format="xyse")
        else:
            sys.exit("unknown kind " + kind)
    doc.saveas(out)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "--kind":
        one_kind(sys.argv[2], int(sys.argv[3]), sys.argv[4])
        return
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    n = int(sys.argv[1])
    out = sys.argv[2]
    rng = random.Random(260)
    side = 100.0 * math.sqrt(n)
    doc = ezdxf.new("R2010")
    for i in range(8):
        doc.layers.add("L%d" % i, color=1 + i)
    msp = doc.modelspace()
    # Shares of 26: 20 lines, 2 circles, 2 arcs, 1 text, 1 polyline.
    for i in range(n):
        k = i % 26
        x, y = rng.uniform(0, side), rng.uniform(0, side)
        attribs = {"layer": "L%d" % (i % 8), "color": 1 + i % 7}
        if k < 20:
            msp.add_line((x, y), (x + rng.uniform(-25, 25), y + rng.uniform(-25, 25)),
                         dxfattribs=attribs)
        elif k < 22:
            msp.add_circle((x, y), rng.uniform(0.5, 12), dxfattribs=attribs)
        elif k < 24:
            a = rng.uniform(0, 360)
            msp.add_arc((x, y), rng.uniform(0.5, 12), a, a + 115, dxfattribs=attribs)
        elif k < 25:
            attribs["height"] = 2.5
            msp.add_text("Text %d" % i, dxfattribs=attribs).set_placement((x, y))
        else:
            pts = [(x + rng.uniform(-25, 25), y + rng.uniform(-25, 25)) for _ in range(4)]
            msp.add_lwpolyline(pts, dxfattribs=attribs)
    doc.saveas(out)


if __name__ == "__main__":
    main()
