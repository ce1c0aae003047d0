#!/usr/bin/env python3
"""ACIS bodies in a drawing, for the saves of solids whose data a DXF of 2013 or later keeps
apart from the entity.

  source_save_dwg_acis.py make OUT.dxf
      writes, with ezdxf, a DXF 2018 drawing of two lines, two 3-D solids, a region and a
      body, each with its modeler data (binary, in the file's data section).
  source_save_dwg_acis.py bodies FILE
      prints, as JSON, each modeler entity's kind with the shape its data reads as (the
      body's vertices and faces, rounded and sorted; "" when it has no data or ezdxf cannot
      read it) and, for binary data, the SHA-1 of its bytes.
  source_save_dwg_acis.py dwgbodies FILE.dwg DWGREAD
      the same as DWGREAD reads a DWG (kind and SHA-1 only), with "errors": its error lines.
"""
import hashlib
import json
import os
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf.acis import api as acis
from ezdxf.render import forms
from ezdxf.render.mesh import MeshBuilder
from ezdxf.math import Matrix44


def make(out):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    msp.add_line((0, 0), (10, 0))
    msp.add_line((0, 5), (10, 5))
    plate = MeshBuilder()
    plate.add_face([(0, 0, 0), (4, 0, 0), (4, 3, 0), (0, 3, 0)])
    shapes = (("3DSOLID", forms.cube()), ("3DSOLID", forms.cube().transform(Matrix44.translate(5, 0, 0))),
              ("REGION", plate), ("BODY", forms.cylinder(8)))
    for kind, mesh in shapes:
        acis.export_dxf(msp.new_entity(kind, {}), [acis.body_from_mesh(mesh)])
    doc.saveas(out)


def shape(entity):
    try:
        meshes = [acis.mesh_from_body(b) for b in acis.load_dxf(entity)]
    except Exception:  # no data, or data ezdxf cannot read
        return ""
    parts = []
    for m in (mesh for ms in meshes for mesh in ms):
        verts = sorted(tuple(round(c, 6) + 0.0 for c in v) for v in m.vertices)
        parts.append(json.dumps([verts, len(m.faces)]))
    return hashlib.sha1("|".join(sorted(parts)).encode()).hexdigest() if parts else ""


def bodies(path):
    doc = ezdxf.readfile(path)
    out = []
    for e in doc.modelspace():
        if e.dxftype() not in ("3DSOLID", "REGION", "BODY"):
            continue
        sab = bytes(e.sab) if e.has_binary_data else b""
        out.append({"kind": e.dxftype(), "shape": shape(e),
                    "sab": hashlib.sha1(sab).hexdigest() if sab else ""})
    print(json.dumps(out))


def dwgbodies(path, dwgread):
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "as.json")
        subprocess.run([dwgread, "-O", "JSON", "-o", out, path], capture_output=True, timeout=120)
        with open(out, encoding="utf-8", errors="replace") as f:
            objects = json.load(f)["OBJECTS"]
    found = []
    for o in objects:
        if o.get("entity") not in ("3DSOLID", "REGION", "BODY"):
            continue
        data = o.get("acis_data")
        # Binary data comes as its leading text and the rest in hexadecimal.
        sab = data[0].encode("latin1") + bytes.fromhex(data[1]) if isinstance(data, list) and len(data) == 2 else b""
        found.append({"kind": o["entity"], "shape": "", "sab": hashlib.sha1(sab).hexdigest() if sab else ""})
    # Its faults show from the second level of detail on.
    p = subprocess.run([dwgread, "-v2", path], capture_output=True, text=True, errors="replace",
                       timeout=120)
    errors = [line for line in (p.stdout + p.stderr).splitlines() if "ERROR" in line]
    print(json.dumps({"bodies": found, "errors": errors}))


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] in ("make", "bodies"):
        {"make": make, "bodies": bodies}[sys.argv[1]](sys.argv[2])
    elif len(sys.argv) == 4 and sys.argv[1] == "dwgbodies":
        dwgbodies(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
