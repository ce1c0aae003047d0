#!/usr/bin/env python3
"""Writes, with ezdxf, a drawing of the kinds the system does not show beside lines.

  source_save_modeler_fixture.py OUT.dxf
      DXF 2000: a region, a 3-D solid, a body (modeler text), a multiline, a wipeout, two
      lines and a text with a thickness.
  source_save_modeler_fixture.py OUT.dxf binary
      DXF 2018 with binary modeler data only (its ACDSDATA section): a 3-D solid and a region
      in model space beside a line, a 3-D solid in the unused block GONE and one on the paper
      layout Sheet, each beside a line.
  source_save_modeler_fixture.py OUT.dxf layers
      DXF 2000 with bodies and a multiline on the layers Gone and Old beside lines: in model
      space (a 3-D solid, a multiline and a line on Gone; a 3-D solid drawn with the line type
      DASHES, a region and a line on Old), in the block PART (a region on Gone, referenced
      once) and on the paper layout Sheet (a 3-D solid on Gone).
"""
import sys

import ezdxf

# Bytes in the binary form's frame, ending in its end record.
SAB = b"ACIS BinaryFile" + bytes([4, 1, 0, 0, 0]) + b"\x0e\x03End\x0e\x02of\x0e\x03ASM\x0d\x04data"


def text_bodies(out):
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


def binary_bodies(out):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_3dsolid().sab = SAB
    msp.add_region().sab = SAB
    gone = doc.blocks.new("GONE")
    gone.add_3dsolid().sab = SAB
    gone.add_line((0, 0), (1, 1))
    sheet = doc.layouts.new("Sheet")
    sheet.add_3dsolid().sab = SAB
    sheet.add_line((0, 0), (1, 1))
    doc.saveas(out)


def layered_bodies(out):
    doc = ezdxf.new("R2000")
    for name in ("Gone", "Old"):
        doc.layers.add(name)
    doc.linetypes.add("DASHES", pattern=[0.75, 0.5, -0.25], description="Dashes __ __")
    doc.header["$CELTYPE"] = "DASHES"
    acis = ["400 0 1 0", "body $-1 -1 $-1 $1 $-1 $2 #", "End-of-ACIS-data"]

    def body(space, kind, layer):
        space.new_entity(kind, {"layer": layer}).sat = acis

    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_line((0, 5), (10, 5), dxfattribs={"layer": "Gone"})
    body(msp, "3DSOLID", "Gone")
    msp.add_mline([(0, 0), (5, 5), (10, 0)], dxfattribs={"layer": "Gone"})
    msp.add_line((0, 9), (10, 9), dxfattribs={"layer": "Old"})
    msp.new_entity("3DSOLID", {"layer": "Old", "linetype": "DASHES"}).sat = acis
    body(msp, "REGION", "Old")
    part = doc.blocks.new("PART")
    part.add_line((0, 0), (1, 1))
    body(part, "REGION", "Gone")
    msp.add_blockref("PART", (20, 0))
    body(doc.layouts.new("Sheet"), "3DSOLID", "Gone")
    doc.saveas(out)


if __name__ == "__main__":
    if len(sys.argv) == 2:
        text_bodies(sys.argv[1])
    elif len(sys.argv) == 3 and sys.argv[2] == "binary":
        binary_bodies(sys.argv[1])
    elif len(sys.argv) == 3 and sys.argv[2] == "layers":
        layered_bodies(sys.argv[1])
    else:
        sys.exit(__doc__)
