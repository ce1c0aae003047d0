"""Prints linear and aligned dimensions as python3-ezdxf renders them.

    ezdxf_dims.py < cases

Each input line is "linear x1 y1 x2 y2 bx by degrees" (base point on the dimension line) or
"aligned x1 y1 x2 y2 distance". For each case the output is "CASE", then the points ezdxf
stored ("P x y" definition point, "A x y" and "B x y" the measured points), "M measurement",
one "E x0 y0 x1 y1" per extension line, one "T x y degrees" per arrow head (its tip and the
direction it points), one "D x0 y0 x1 y1" per dimension line piece.
"""
import sys

import ezdxf

STYLE = {"dimexo": 0.0625, "dimexe": 2.0, "dimasz": 3.0, "dimblk": "", "dimtad": 1,
         "dimgap": 2.0, "dimtxt": 3.0, "dimlfac": 1.0, "dimtix": 1}


def main():
    doc = ezdxf.new(setup=True)
    msp = doc.modelspace()
    for line in sys.stdin:
        f = line.split()
        if not f:
            continue
        v = [float(x) for x in f[1:]]
        if f[0] == "linear":
            d = msp.add_linear_dim(base=(v[4], v[5]), p1=(v[0], v[1]), p2=(v[2], v[3]),
                                   angle=v[6], override=STYLE)
        else:
            d = msp.add_aligned_dim(p1=(v[0], v[1]), p2=(v[2], v[3]), distance=v[4],
                                    override=STYLE)
        d.render()
        dim = d.dimension
        print("CASE")
        for tag, p in (("P", dim.dxf.defpoint), ("A", dim.dxf.defpoint2), ("B", dim.dxf.defpoint3)):
            print("%s %.9f %.9f" % (tag, p.x, p.y))
        print("M %.9f" % dim.get_measurement())
        lines = []
        for e in doc.blocks.get(dim.dxf.geometry):
            t = e.dxftype()
            if t == "LINE":
                lines.append(e)
            elif t == "INSERT":
                print("T %.9f %.9f %.9f" % (e.dxf.insert.x, e.dxf.insert.y, e.dxf.rotation))
        # The first two lines are the extension lines, the rest pieces of the dimension line.
        for k, e in enumerate(lines):
            s, t = e.dxf.start, e.dxf.end
            print("%s %.9f %.9f %.9f %.9f" % ("E" if k < 2 else "D", s.x, s.y, t.x, t.y))


if __name__ == "__main__":
    main()
