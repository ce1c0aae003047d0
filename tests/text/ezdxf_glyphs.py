"""Prints the glyphs of a shape file (SHX or SHP) as python3-ezdxf reads and renders them.

    ezdxf_glyphs.py <font file>

One line per shape, "G <number> <end x> <end y>", followed by one line per drawn piece:
"L x y x y ..." for straight pieces, "C <start x> <start y> <end x> <end y>" for curved ones.
"""
import sys

import ezdxf.shapefile as shapefile


def main():
    font = shapefile.readfile(sys.argv[1])
    for number in sorted(font.shapes.keys()):
        if number == 0:
            continue
        path = font.render_shape(number)
        end = path.end
        print("G %d %.9f %.9f" % (number, end.x, end.y))
        for sub in path.sub_paths():
            if len(sub) == 0:
                continue
            if sub.has_curves:
                print("C %.9f %.9f %.9f %.9f" % (sub.start.x, sub.start.y, sub.end.x, sub.end.y))
            else:
                print("L " + " ".join("%.9f %.9f" % (v.x, v.y) for v in sub.control_vertices()))


if __name__ == "__main__":
    main()
