#!/usr/bin/env python3
"""Writes DXF fixtures for the kit's reader tests with python3-ezdxf.

Usage: make_fixtures.py OUTDIR

For every DXF version ezdxf writes, one ASCII and one binary file named
"kinds_<version>_<asc|bin>.dxf" holding one entity of each kind the version has, with the
values that tests/kit/dxf_reader_test.cpp checks. Keep the two in step.
"""

import math
import os
import sys

import ezdxf

VERSIONS = ["R12", "R2000", "R2004", "R2007", "R2010", "R2013", "R2018"]


def build(version):
    doc = ezdxf.new(version, setup=True)
    r12 = version == "R12"
    doc.header["$MEASUREMENT"] = 1
    doc.header["$LTSCALE"] = 2.5
    doc.header["$USERR1"] = 42.25
    doc.header["$FILLMODE"] = 0
    doc.layers.add("L1", color=3, linetype="DASHED")
    doc.styles.add("MyStyle", font="romans.shx")
    if not r12:
        doc.appids.add("MYAPP")
    msp = doc.modelspace()

    line = msp.add_line((1, 2, 3), (4, 5, 6), dxfattribs={"layer": "L1", "color": 1})
    if not r12:
        line.dxf.lineweight = 35
        line.dxf.ltscale = 2.0
        line.set_xdata("MYAPP", [(1000, "hello"), (1040, 3.5), (1070, 7)])
        line.set_hyperlink("http://example.com/a", "A link", "Sheet1")

    circle = msp.add_circle((10, 10, 0), 5)
    if version not in ("R12", "R2000"):
        circle.rgb = (10, 20, 30)
    # An arc whose plane faces down: its OCS centre (5, 6) lies at world (-5, 6).
    msp.add_arc((5, 6, 0), 3, 30, 120, dxfattribs={"extrusion": (0, 0, -1)})
    msp.add_point((7, 8, 9))
    msp.add_text("Hello", dxfattribs={
        "insert": (1, 1), "height": 2.5, "rotation": 30, "width": 0.8, "oblique": 15,
        "style": "MyStyle", "text_generation_flag": 2})
    msp.add_solid([(0, 0), (10, 0), (0, 10), (10, 10)])
    msp.add_trace([(20, 0), (30, 0), (20, 10), (30, 10)])
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 1), (0, 1, 1)],
                   dxfattribs={"invisible": 5})

    msp.add_polyline2d([(0, 0, 0, 0, 0.5), (10, 0, 0, 0, 0), (10, 10, 0, 0, 0)],
                       format="xyseb", close=True, dxfattribs={"elevation": (0, 0, 2)})
    msp.add_polyline3d([(0, 0, 0), (1, 2, 3), (4, 5, 6)])
    mesh = msp.add_polymesh((3, 2))
    for m in range(3):
        for n in range(2):
            mesh.set_mesh_vertex((m, n), (m, n, m * n))
    face = msp.add_polyface()
    face.append_face([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)])
    face.append_face([(0, 0, 0), (1, 0, 0), (0, 0, 1)])

    blk = doc.blocks.new("B1", base_point=(1, 1))
    blk.add_circle((1, 1), 1)
    blk.add_attdef("TAG1", (0, 0), text="def", dxfattribs={"prompt": "Prompt?", "height": 0.5})
    ref = msp.add_blockref("B1", (100, 50), dxfattribs={"xscale": 2, "yscale": 3, "rotation": 45})
    ref.add_attrib("TAG1", "val", (100, 50), dxfattribs={"height": 0.75})
    msp.add_blockref("B1", (200, 0), dxfattribs={
        "row_count": 2, "column_count": 3, "row_spacing": 10, "column_spacing": 20})

    msp.add_linear_dim(base=(0, 5), p1=(0, 0), p2=(10, 0), angle=0,
                     override={"dimtxt": 0.7, "dimclrd": 3}).render()
    msp.add_aligned_dim(p1=(0, 0), p2=(3, 4), distance=1).render()
    msp.add_radius_dim((50, 50), radius=4, angle=45).render()
    msp.add_diameter_dim((60, 60), radius=3, angle=0).render()
    msp.add_angular_dim_3p(base=(5, 5), center=(0, 0), p1=(10, 0), p2=(0, 10)).render()

    if not r12:
        msp.add_angular_dim_2l(base=(5, 5), line1=((0, 0), (10, 0)),
                               line2=((0, 0), (10, 10))).render()
        msp.add_ordinate_x_dim(feature_location=(7, 3), offset=(2, 2), origin=(1, 1)).render()
        msp.add_leader([(0, 0), (5, 5), (10, 5)])
        msp.new_entity("TOLERANCE", dxfattribs={
            "content": "{\\Fgdt;j}%%v0.1", "insert": (1, 2), "dimstyle": "Standard"})
        msp.add_lwpolyline([(0, 0, 0.1, 0.2, 0.5), (10, 0, 0, 0, 0), (10, 10, 0, 0, 0)],
                           format="xyseb", close=True, dxfattribs={"elevation": 1.5})
        msp.add_ellipse((0, 0, 0), major_axis=(4, 0, 0), ratio=0.5, start_param=0,
                        end_param=math.pi)
        msp.add_spline([(0, 0), (1, 2), (3, 1), (5, 3)])
        msp.add_rational_spline([(0, 0), (1, 2), (3, 1), (5, 3)], weights=[1, 2, 2, 1],
                                degree=3)
        mt = msp.add_mtext("Line1\\PLine2", dxfattribs={
            "insert": (5, 5, 0), "char_height": 1.5, "width": 20, "attachment_point": 5,
            "rotation": 90, "line_spacing_factor": 1.5, "style": "MyStyle"})
        msp.add_ray((1, 1, 0), (1, 0, 0))
        msp.add_xline((2, 2, 0), (0, 1, 0))

        hatch = msp.add_hatch(color=2)
        hatch.set_pattern_fill("ANSI31", scale=2, angle=45)
        hatch.paths.add_polyline_path([(0, 0, 0.5), (10, 0, 0), (10, 10, 0)], is_closed=True)
        ep = hatch.paths.add_edge_path()
        ep.add_line((20, 0), (30, 0))
        ep.add_arc((30, 5), 5, -90, 90)
        ep.add_ellipse((25, 10), major_axis=(5, 0), ratio=0.5, start_angle=0, end_angle=180)
        ep.add_spline(control_points=[(20, 10), (18, 5), (20, 0)], degree=2,
                      knot_values=[0, 0, 0, 1, 1, 1])
        if version != "R2000":
            grad = msp.add_hatch()
            grad.paths.add_polyline_path([(0, 0), (1, 0), (1, 1)], is_closed=True)
            grad.set_gradient((255, 0, 0), (0, 0, 255), rotation=30, name="CYLINDER")

        imgdef = doc.add_image_def(filename="pic.png", size_in_pixel=(640, 480))
        msp.add_image(imgdef, insert=(0, 0), size_in_units=(6.4, 4.8), rotation=0)
        msp.add_wipeout([(0, 0), (2, 0), (2, 1)])
        msp.add_mline([(0, 0), (10, 0), (10, 10)])
        msp.add_shape("X", (1, 2), 3)
    return doc


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for v in VERSIONS:
        doc = build(v)
        doc.saveas(os.path.join(out, "kinds_%s_asc.dxf" % v))
        doc.saveas(os.path.join(out, "kinds_%s_bin.dxf" % v), fmt="bin")
    # Text in a code page: characters the page has are bytes, others \U+ escapes.
    doc = ezdxf.new("R2000")
    doc.header["$DWGCODEPAGE"] = "ANSI_1252"
    doc.modelspace().add_text("Grüße 中文")
    doc.saveas(os.path.join(out, "text_1252.dxf"), encoding="cp1252")
    doc = ezdxf.new("R2018")
    doc.modelspace().add_text("Grüße 中文")
    doc.saveas(os.path.join(out, "text_utf8.dxf"))
    # ezdxf keeps ANSI_1252 in the header whatever the encoding; the page is set afterwards.
    doc = ezdxf.new("R2000")
    doc.modelspace().add_text("中文 Grü")
    path = os.path.join(out, "text_936.dxf")
    doc.saveas(path, encoding="gbk")
    with open(path, "rb") as f:
        data = f.read()
    data = data.replace(b"$DWGCODEPAGE\n  3\nANSI_1252", b"$DWGCODEPAGE\n  3\nANSI_936")
    with open(path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
