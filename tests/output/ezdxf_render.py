#!/usr/bin/python3
"""Writes a few small drawings and python3-ezdxf's pictures of them, for the comparison test.

    ezdxf_render.py <folder>

For each name in NAMES: <name>.dxf and <name>.png (black ink on white). Exits 3 when the
drawing add-on (it needs python3-matplotlib) cannot be loaded.
"""
import os
import sys

import ezdxf

try:
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    from ezdxf.addons.drawing import Frontend, RenderContext
    from ezdxf.addons.drawing.matplotlib import MatplotlibBackend
    from ezdxf.addons.drawing.properties import LayoutProperties
except ImportError:
    sys.exit(3)


def geometry(msp):
    msp.add_line((0, 0), (100, 0))
    msp.add_line((100, 0), (100, 60))
    msp.add_lwpolyline([(0, 0), (0, 60), (100, 60)])
    msp.add_circle((30, 30), 20)
    msp.add_arc((70, 30), 15, 30, 250)
    msp.add_ellipse((50, 45), major_axis=(20, 0), ratio=0.4)


def title_block(msp):
    # Cells of a title block with texts in the fallback fonts.
    for x0, x1 in ((0, 60), (60, 140), (140, 200)):
        msp.add_lwpolyline([(x0, 0), (x1, 0), (x1, 30), (x0, 30)], close=True)
    msp.add_text("DRAWN BY", dxfattribs={"height": 4, "style": "Standard", "insert": (3, 20)})
    msp.add_text("PLATE-42 REV B", dxfattribs={"height": 5, "insert": (63, 20)})
    msp.add_text("Scale 1:50", dxfattribs={"height": 4, "insert": (143, 20)})
    msp.add_text("Mounting bracket", dxfattribs={"height": 3.5, "insert": (3, 6)})
    msp.add_text("Steel S235 t=4", dxfattribs={"height": 3.5, "insert": (63, 6)})
    msp.add_text("Sheet 1 of 2", dxfattribs={"height": 3.5, "insert": (143, 6)})


def hatch_and_dims(msp):
    h = msp.add_hatch(color=7)
    h.paths.add_polyline_path([(0, 0), (40, 0), (40, 25), (0, 25)], is_closed=True)
    msp.add_lwpolyline([(60, 0), (120, 0), (120, 40), (60, 40)], close=True)
    d = msp.add_linear_dim(base=(60, 50), p1=(60, 40), p2=(120, 40))
    d.render()


NAMES = {"geometry": geometry, "title_block": title_block, "hatch_dims": hatch_and_dims}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, fill in NAMES.items():
        doc = ezdxf.new("R2000", setup=True)
        doc.styles.get("Standard").dxf.font = "txt"
        msp = doc.modelspace()
        fill(msp)
        doc.saveas(os.path.join(out, name + ".dxf"))
        fig = plt.figure(figsize=(8, 6), dpi=100)
        ax = fig.add_axes([0, 0, 1, 1])
        ctx = RenderContext(doc)
        backend = MatplotlibBackend(ax)
        props = LayoutProperties.from_layout(msp)
        props.set_colors("#ffffff")
        Frontend(ctx, backend).draw_layout(msp, finalize=True, layout_properties=props)
        fig.savefig(os.path.join(out, name + ".png"), dpi=100, facecolor="#ffffff")
        plt.close(fig)


if __name__ == "__main__":
    main()
