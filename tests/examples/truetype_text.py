#!/usr/bin/python3
"""Writes a DXF drawing of one line and one text in a TrueType text style, for the converter's
PDF tests. Exits 77 (the tests' skip code) when ezdxf is not installed.

Usage: truetype_text.py OUT.dxf
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(77)

doc = ezdxf.new("R2010")
doc.header["$INSUNITS"] = 4
doc.styles.new("PLAIN", dxfattribs={"font": "DejaVuSans.ttf"})
msp = doc.modelspace()
msp.add_line((0, 0), (100, 50))
msp.add_text("KADREL TRUETYPE", dxfattribs={"style": "PLAIN", "height": 5, "insert": (10, 20)})
doc.saveas(sys.argv[1])
