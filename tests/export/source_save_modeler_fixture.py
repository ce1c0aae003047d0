#!/usr/bin/env python3
"""Writes, with ezdxf, a DXF 2000 drawing of the kinds the system does not show (a region, a
3-D solid, a body, a multiline, a wipeout) beside two lines, and a text with a thickness.

  source_save_modeler_fixture.py OUT.dxf
"""
import sys

import ezdxf


def main(out):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_line((0, 5), (10, 5))
    msp.add_text("Wall", dxfattribs={"height": 2.5, "thickness": 1.5, "insert": (1, 8)})
    acis = ["400 0 1 0", "body $-1 -1 $-1 $1 $-1 $2 #", "End-of-ACIS-data"]
    for kind in ("REGION", "3DSOLID", "BODY"):
        msp.new_entity(kind, {}).sat = acis
    msp.add_mline([(0, 0), (5, 5), (10, 0)])
    msp.add_wipeout([(0, 0), (3, 0), (3, 3)])
    doc.saveas(out)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
