#!/usr/bin/env python3
"""What another reader finds in a saved drawing, for the saves through DWG.

  source_save_dwg_check.py summary FILE [DWGREAD]
      prints, as JSON, what ezdxf reads of FILE (a .dwg is first turned into DXF by DWGREAD):
      a few header variables, each layout's page setup, each layer's colour, the objects by
      kind, the entities by kind (model space, layouts and named blocks: readers make the
      anonymous blocks of dimensions and tables, and the arrowhead blocks, anew) and each
      one's kinds in their order, and the
      lines' end points and the circles' centres and radii, rounded, so that an edit can be
      found again; the tags of the objects and entities of kinds the system keeps as they
      came (handles left aside), the dictionaries by their hard-owner and cloning flags, the
      entities by block, kind, layer and line type (when not by layer), the root dictionary's
      handle and its entries' handles, the dimension styles' names, and the problems ezdxf's
      audit finds.
"""
import json
import os
import subprocess
import sys
import tempfile
from collections import Counter

import ezdxf
from ezdxf import recover
from ezdxf.lldxf.tagwriter import TagCollector

# Kinds the system keeps as they came; their tags are compared, handles left aside.
KEPT = ("SCALE", "VISUALSTYLE", "MATERIAL", "MLEADERSTYLE", "DICTIONARYVAR", "TABLESTYLE")
KEPT_ENTITIES = ("MULTILEADER", "HELIX", "MESH", "LIGHT")
HANDLE_CODES = {5, 105, 1005} | set(range(320, 370)) | set(range(390, 400)) | {480, 481}

HEADER = ("$INSUNITS", "$MEASUREMENT", "$LUNITS", "$LUPREC", "$AUNITS", "$LTSCALE", "$TEXTSIZE",
          "$DIMSCALE", "$PDMODE", "$ORTHOMODE")


def load(path, dwgread):
    if not path.lower().endswith(".dwg"):
        return recover.readfile(path)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "as.dxf")
        subprocess.run([dwgread, "-O", "DXF", "-o", out, path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # dwgread writes a body's binary modeler data out as text that may not decode, and
        # which bytes depends on the order of the bodies: those bytes are not compared.
        return recover.readfile(out, errors="ignore")


def point(p):
    return [round(v, 4) for v in p]


def tags(entity):
    tc = TagCollector(dxfversion="AC1032")
    entity.export_dxf(tc)
    return json.dumps([[t.code, "H" if t.code in HANDLE_CODES and str(t.value) != "0" else str(t.value)]
                       for t in tc.tags])


def summary(path, dwgread):
    doc, auditor = load(path, dwgread)
    header = {k: doc.header.get(k) for k in HEADER if k in doc.header}
    layouts = {}
    for layout in doc.layouts:
        d = layout.dxf_layout.dxf
        layouts[layout.name] = [round(d.get("paper_width", 0), 3), round(d.get("paper_height", 0), 3),
                                d.get("plot_rotation", 0), d.get("plot_paper_units", 0),
                                round(d.get("left_margin", 0), 3), round(d.get("top_margin", 0), 3)]
    layers = {l.dxf.name: l.dxf.color for l in doc.layers}
    objects = Counter(o.dxftype() for o in doc.objects)
    entities = Counter()
    lines, circles, kept_entities = [], [], []
    order = {}
    on_layers = Counter()
    for block in doc.blocks:
        if not block.is_any_layout and (block.name.startswith("*") or block.name.startswith("_")):
            continue
        order[block.name] = [e.dxftype() for e in block]
        for e in block:
            entities[e.dxftype()] += 1
            where = "model" if block.is_modelspace else "paper" if block.is_any_paperspace else block.name
            linetype = e.dxf.get("linetype", "BYLAYER")
            on_layers[" ".join([where, e.dxftype(), e.dxf.get("layer", "0")] +
                               ([] if linetype.upper() == "BYLAYER" else [linetype]))] += 1
            if e.dxftype() in KEPT_ENTITIES:
                kept_entities.append(tags(e))
            if e.dxftype() == "LINE" and block.is_any_layout:
                lines.append(point(e.dxf.start) + point(e.dxf.end))
            if e.dxftype() == "CIRCLE" and block.is_any_layout:
                circles.append(point(e.dxf.center) + [round(e.dxf.radius, 4)])
    kept = []
    for o in doc.objects:
        if o.dxftype() in KEPT:
            kept.append(tags(o))
    flags = Counter("%d,%d" % (o.dxf.get("hard_owned", 0), o.dxf.get("cloning", 1))
                    for o in doc.objects if o.dxftype() == "DICTIONARY")
    root = {"": doc.rootdict.dxf.handle}
    for key, value in doc.rootdict.items():
        root[key] = value if isinstance(value, str) else value.dxf.handle
    dimstyles = sorted(d.dxf.name for d in doc.dimstyles)
    print(json.dumps({"header": header, "root": root, "dimstyles": dimstyles, "celtype": doc.header.get("$CELTYPE", ""),
                      "layouts": layouts, "layers": layers,
                      "objects": objects, "entities": entities, "kept": sorted(kept),
                      "kept_entities": sorted(kept_entities), "order": order,
                      "dictionary_flags": flags, "on_layers": on_layers,
                      "audit": [str(e.message) for e in auditor.errors],
                      "lines": sorted(lines), "circles": sorted(circles)}, default=str))


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == "summary":
        summary(sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else "dwgread")
    else:
        sys.exit(__doc__)
