#!/usr/bin/python3
"""Writes a DXF drawing made by ezdxf for the speed benches.

Per 260,000 entities: 200k lines, 20k circles, 20k arcs, 10k texts and 10k light polylines,
scaled to the count asked for, spread over a square of 100 units per square root of the count
(the same density at every size), on a few layers and colours. The seed is fixed, so the same
arguments always give the same file.

Usage: make_ezdxf_drawing.py COUNT OUT.dxf
"""
import math
import random
import sys

import ezdxf


def main():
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
