#!/usr/bin/python3
"""Writes a DXF drawing made by ezdxf for the speed benches.

Per 260,000 entities: 200k lines, 20k circles, 20k arcs, 10k texts and 10k light polylines,
scaled to the count asked for, spread over a square of 100 mm per square root of the count
(the same density at every size), on a few layers and colours. Each entity is 1 to 8 pixels
across when the whole square fills the height of a 1920 x 1080 view, so a whole-view frame
strokes real pixels rather than one dot an entity. Drawings are in millimetres. The seed is
fixed, so the same arguments always give the same file.

With --kind KIND the file holds COUNT entities of one kind only (line, dimension, mtext,
widepline, filleddim, leader), for the per-kind import bench. "dimension" uses ezdxf's own style,
which draws architectural ticks; "filleddim" the "Standard" style's closed filled arrows, as
CAD programs' default templates draw them.

Usage: make_ezdxf_drawing.py [--kind KIND] COUNT OUT.dxf
"""
import math
import random
import sys

import ezdxf

# $INSUNITS of millimetres; ezdxf's own default is metres, which makes a peer's print of the
# drawing a page hundreds of metres wide.
MILLIMETRES = 4
# The height in pixels of the view the sizes are chosen for.
VIEW_PX = 1080


def new_drawing(setup=False):
    doc = ezdxf.new("R2010", setup=setup, units=MILLIMETRES)
    doc.header["$MEASUREMENT"] = 1
    return doc


def one_kind(kind, n, out):
    rng = random.Random(44)
    side = 100.0 * math.sqrt(n)
    doc = new_drawing(setup=True)
    msp = doc.modelspace()
    for i in range(n):
        x, y = rng.uniform(0, side), rng.uniform(0, side)
        if kind == "line":
            msp.add_line((x, y), (x + 20, y + 5))
        elif kind == "dimension":
            msp.add_linear_dim(base=(x, y + 5), p1=(x, y), p2=(x + 20, y)).render()
        elif kind == "filleddim":
            msp.add_linear_dim(base=(x, y + 5), p1=(x, y), p2=(x + 20, y),
                               dimstyle="Standard").render()
        elif kind == "mtext":
            msp.add_mtext("Paragraph %d\\Pwith a second line of text" % i,
                          dxfattribs={"char_height": 2.5, "width": 40}).set_location((x, y))
        elif kind == "leader":
            msp.add_leader([(x, y), (x + 5, y + 5), (x + 15, y + 5)])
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
    px = side / VIEW_PX  # drawing units per pixel at the whole view
    doc = new_drawing()
    for i in range(8):
        doc.layers.add("L%d" % i, color=1 + i)
    msp = doc.modelspace()
    # Shares of 26: 20 lines, 2 circles, 2 arcs, 1 text, 1 polyline.
    for i in range(n):
        k = i % 26
        x, y = rng.uniform(0, side), rng.uniform(0, side)
        attribs = {"layer": "L%d" % (i % 8), "color": 1 + i % 7}
        span = rng.uniform(1.0, 8.0) * px  # across, in drawing units
        if k < 20:
            a = rng.uniform(0, 2 * math.pi)
            c, s = math.cos(a), math.sin(a)
            m = max(abs(c), abs(s))
            msp.add_line((x, y), (x + span * c / m, y + span * s / m), dxfattribs=attribs)
        elif k < 22:
            msp.add_circle((x, y), span / 2, dxfattribs=attribs)
        elif k < 24:
            a = rng.uniform(0, 360)
            msp.add_arc((x, y), span / 2, a, a + 115, dxfattribs=attribs)
        elif k < 25:
            label = "Text %d" % i
            # About as wide as span: a character is about as wide as the text is high.
            attribs["height"] = span / len(label)
            msp.add_text(label, dxfattribs=attribs).set_placement((x, y))
        else:
            pts = [(x + rng.uniform(0, span), y + rng.uniform(0, span)) for _ in range(3)]
            msp.add_lwpolyline([(x, y)] + pts, dxfattribs=attribs)
    doc.saveas(out)


if __name__ == "__main__":
    main()
