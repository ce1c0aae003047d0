#!/usr/bin/env python3
"""Writes the plot style fixtures with python3-ezdxf's acadctb add-on (run from this folder).

The add-on packs the header's three 32-bit numbers as native longs, 8 bytes each on 64-bit
Linux; the tables are written here with the add-on's text and 32-bit numbers instead."""
import io
import struct
import zlib

from ezdxf.addons import acadctb


def save(table, name):
    text = io.StringIO()
    table.write_content(text)
    body = (text.getvalue() + "\0").encode()
    packed = zlib.compress(body)
    with open(name, "wb") as f:
        f.write(b"PIAFILEVERSION_2.0,CTBVER1,compress\r\npmzlibcodec")
        f.write(struct.pack("<III", zlib.adler32(packed), len(body), len(packed)))
        f.write(packed)


ctb = acadctb.new_ctb()
red = ctb[1]                 # colour index 1, style 0
red.color = (255, 0, 0)
red.named_color = True       # the style's own colour is used
red.set_lineweight(0.25)
ctb[2].color = (0, 0, 255)   # a colour, but the policy keeps the display colour
ctb[2].set_lineweight(2.11)
ctb[3].lineweight = 0        # the object's own width
ctb[4].lineweight = 200      # outside the lineweight table
ctb[5].set_lineweight(0.29)
save(ctb, "styles.ctb")

stb = acadctb.new_stb()
s = stb.new_style("Green")
s.color = (0, 255, 0)
s.named_color = True
s.set_lineweight(0.5)
save(stb, "styles.stb")
