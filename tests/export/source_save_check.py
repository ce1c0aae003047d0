#!/usr/bin/env python3
"""Fixtures and comparisons of the saves that start from the file a drawing came from.

  source_save_check.py make OUT.dxf [V] writes a DXF drawing (2000, or ezdxf's version V) holding what the system does
                                        not model: XRECORDs, extension dictionaries, other
                                        applications' extended data, a page setup, $INSUNITS 4,
                                        transparency, MLINE and WIPEOUT, a dictionary
                                        owning hard and cloning by 3, and from 2007 on
                                        annotation scales
  source_save_check.py unmodelled OUT.dxf
                                        writes a DXF 2018 drawing whose entities carry groups
                                        the kernel does not model: thickness, line weight,
                                        shadow mode, material, line type scale, some
                                        seen from below
  source_save_check.py kept A B         prints, as JSON, those groups of A's model space
                                        entities that B lost or changed, and the entities B
                                        left as they were
  source_save_check.py below OUT.dxf    writes a 2018 drawing of circles, arcs, texts, block
                                        references with attributes, arrays of references and
                                        paragraph texts seen from below (extrusion 0,0,-1),
                                        beside ones seen from above, and a block whose
                                        attribute definition is seen from below
  source_save_check.py facing A B DX DY [DWGREAD]
                                        prints, as JSON, A's model space circles, arcs, texts,
                                        block references (with their attributes and grids) and
                                        paragraph texts that B (a .dwg through DWGREAD) does not
                                        have moved by (DX, DY), and the attribute definitions
                                        it does not have where they were: the same extrusion
                                        and own values, whatever their handles
  source_save_check.py mlines OUT.dxf [bare]
                                        writes a DXF 2000 drawing with a line and a multiline
                                        of a custom style (three lines, colours, a line type,
                                        a fill, angles); bare, its vertices carry no segment
                                        data of their lines
  source_save_check.py styles FILE [DWGREAD]
                                        prints, as JSON, FILE's multiline styles (a .dwg through
                                        DWGREAD, which gives no end angle and no line type
                                        but by layer or by block) and the style each
                                        multiline names
  source_save_check.py compare A B      reads both with ezdxf and prints, as JSON, every object
                                        whose tags differ, the objects only one file has, the
                                        header variables that differ and the audit errors of B

  source_save_check.py edits A B MOVED ERASED LAYER DWGREAD SOURCE
                                        prints, as JSON, what differs between A and B, saves
                                        of SOURCE (.dwg files read through DWGREAD), beyond an
                                        edit that moved the entity MOVED, erased ERASED,
                                        coloured the layer LAYER (handles, hex) and added a
                                        line and a layout; "missing" lists the edits B does not
                                        show. Objects SOURCE does not hold are the writer's:
                                        matched by kind, not by handle

Objects are compared by handle through the tags ezdxf writes for them, so group codes,
extended data, reactors, extension dictionaries, XRECORD contents and layouts count.
"""
import json
import os
import subprocess
import sys
import tempfile

import ezdxf
import ezdxf.recover
from ezdxf.math import Vec3
from ezdxf.entities.dxfentity import DXFTagStorage
from ezdxf.lldxf.extendedtags import ExtendedTags
from ezdxf.lldxf.tags import Tags
from ezdxf.lldxf.tagwriter import TagCollector


def add_scales(doc):
    """The annotation scales a 2007 or later drawing lists (ezdxf makes none)."""
    scales = doc.rootdict.add_new_dict("ACAD_SCALELIST")
    for i, (name, paper, drawing) in enumerate([("1:1", 1.0, 1.0), ("1:2", 1.0, 2.0)]):
        h, owner = doc.entitydb.next_handle(), scales.dxf.handle
        text = ("0\nSCALE\n5\n%s\n102\n{ACAD_REACTORS\n330\n%s\n102\n}\n330\n%s\n100\nAcDbScale\n"
                "70\n0\n300\n%s\n140\n%s\n141\n%s\n290\n%d\n") % (h, owner, owner, name, paper, drawing,
                                                                 1 if i == 0 else 0)
        scale = DXFTagStorage.load(ExtendedTags(Tags.from_text(text)), doc)
        doc.entitydb.add(scale)
        doc.objects.add_object(scale)
        scales.add("A%d" % i, scale)


def make(out, version="R2000"):
    doc = ezdxf.new(version, setup=True)
    doc.header["$INSUNITS"] = 4
    doc.header["$MEASUREMENT"] = 1
    doc.appids.new("OTHERAPP")
    walls = doc.layers.add("Walls", color=3)
    walls.rgb = (10, 200, 30)
    doc.layers.add("Plain", color=5)
    msp = doc.modelspace()
    moved = msp.add_line((0, 0), (10, 0), dxfattribs={"layer": "Walls"})
    moved.set_xdata("OTHERAPP", [(1000, "kept"), (1070, 7)])
    msp.add_circle((5, 5), 2, dxfattribs={"layer": "Plain"})  # erased by the edit test
    keep = msp.add_circle((20, 5), 3)
    xd = keep.new_extension_dict()
    xr = xd.add_xrecord("MYDATA")
    xr.reset([(1, "payload"), (40, 2.5)])
    see_through = msp.add_lwpolyline([(0, 10), (10, 10), (10, 20)])
    see_through.transparency = 0.5
    note = msp.add_text("Note", dxfattribs={"height": 2.5, "insert": (0, 30)})
    doc.groups.new("PAIR").extend([keep, note])
    msp.add_mline([(0, 40), (10, 40), (10, 50)])
    msp.add_wipeout([(30, 30), (40, 30), (40, 40)])
    block = doc.blocks.new("Bolt")
    block.add_circle((0, 0), 1)
    msp.add_blockref("Bolt", (50, 50))
    root = doc.rootdict.add_new_dict("OTHERAPP_DATA", hard_owned=True)
    root.dxf.cloning = 3
    root.add_xrecord("SETTINGS").reset([(1, "root payload"), (70, 3)])
    if version >= "R2007":
        add_scales(doc)
        # Data under an object of a kind the kit does not model goes where that object goes.
        material = doc.materials.get("Global")
        material.new_extension_dict().add_xrecord("MATDATA").reset([(1, "under a material")])
    sheet = doc.layouts.new("Sheet A1")
    sheet.page_setup(size=(841, 594), margins=(10, 10, 10, 10), units="mm", rotation=1)
    sheet.add_line((10, 10), (100, 10))
    doc.saveas(out)
    print(json.dumps({"moved": moved.dxf.handle, "walls": walls.dxf.handle,
                      "pair": ",".join(sorted([keep.dxf.handle, note.dxf.handle]))}))


KEPT = ("lineweight", "shadow_mode", "material_handle", "ltscale")


def unmodelled(out):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    common = {"thickness": 2.5, "lineweight": 35, "shadow_mode": 2, "ltscale": 2.0,
              "material_handle": doc.materials.get("Global").dxf.handle}
    msp.add_line((0, 0), (10, 0), dxfattribs=common)
    msp.add_circle((20, 5), 3, dxfattribs=common)
    msp.add_arc((40, 5), 3, 0, 90, dxfattribs=common)
    msp.add_text("Tall", dxfattribs=dict(common, height=2.5, insert=(0, 30)))
    msp.add_lwpolyline([(0, 10), (10, 10), (10, 20)], dxfattribs=common)
    # Seen from below: the thickness points down.
    msp.add_circle((60, 5), 3, dxfattribs=dict(common, extrusion=(0, 0, -1)))
    msp.add_arc((80, 5), 3, 0, 90, dxfattribs=dict(common, extrusion=(0, 0, -1)))
    doc.saveas(out)


def below(out):
    doc = ezdxf.new("R2018")
    msp = doc.modelspace()
    block = doc.blocks.new("MARK")
    block.add_line((0, 0), (4, 1))
    down = {"extrusion": (0, 0, -1)}
    tagged = doc.blocks.new("TAGGED")
    tagged.add_line((0, 0), (2, 0))
    tagged.add_attdef("SIZE", (1, 1), "M6", dxfattribs=dict(down, height=1.5, rotation=35))
    for d in ({}, down):
        msp.add_circle((60, 5), 3, dxfattribs=d)
        msp.add_arc((80, 5), 3, 20, 110, dxfattribs=d)
        msp.add_text("Below", dxfattribs=dict(d, height=2.5, rotation=30, insert=(10, 40)))
        msp.add_text("Back", dxfattribs=dict(d, height=2, text_generation_flag=2, insert=(30, 40)))
        msp.add_blockref("MARK", (50, 40), dxfattribs=dict(d, xscale=2, yscale=3, rotation=25))
        msp.add_mtext("Para", dxfattribs=dict(d, char_height=2, insert=(70, 40), width=20))
        tagged = msp.add_blockref("TAGGED", (90, 40), dxfattribs=dict(d, rotation=15))
        tagged.add_attrib("SIZE", "M8", (91, 41), dxfattribs=dict(d, height=1.5, rotation=40))
        grid = msp.add_blockref("MARK", (110, 40), dxfattribs=dict(d, xscale=2, rotation=20))
        grid.grid(size=(2, 3), spacing=(4, 6))
    doc.saveas(out)


def kept(a, b):
    da, db = ezdxf.readfile(a), ezdxf.readfile(b)
    lost, same = [], []
    for e in da.modelspace():
        f = db.entitydb.get(e.dxf.handle)
        if f is None:
            lost.append("%s %s gone" % (e.dxftype(), e.dxf.handle))
            continue
        for name in KEPT:
            if e.dxf.hasattr(name) and str(e.dxf.get(name)) != str(f.dxf.get(name)):
                lost.append("%s %s %s %s -> %s" % (e.dxftype(), e.dxf.handle, name, e.dxf.get(name),
                                                   f.dxf.get(name)))
        # Thickness runs along the extrusion: the same in the world either way round.
        along = [x.dxf.get("thickness", 0) * Vec3(x.dxf.get("extrusion", (0, 0, 1))) for x in (e, f)]
        if not along[0].isclose(along[1]):
            lost.append("%s %s thickness %s -> %s" % (e.dxftype(), e.dxf.handle, along[0], along[1]))
        ta, tb = TagCollector(dxfversion=da.dxfversion), TagCollector(dxfversion=db.dxfversion)
        e.export_dxf(ta)
        f.export_dxf(tb)
        if ta.tags == tb.tags:
            same.append("%s %s" % (e.dxftype(), e.dxf.handle))
    print(json.dumps({"lost": lost, "same": same}))


def load(path, dwgread=None):
    if not path.lower().endswith(".dwg"):
        return ezdxf.readfile(path)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "as.dxf")
        subprocess.run([dwgread, "-O", "DXF", "-o", out, path], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return ezdxf.recover.readfile(out)[0]


def round_shape(e, d=Vec3()):
    """An entity as the world sees it, with its own values: kind, extrusion, then a circle's
    or arc's radius, centre and ends, a text's or reference's place, turn, scales and flags."""
    def r(p):
        return [round(v, 6) + 0.0 for v in p]  # no -0.0

    def g(name, default=0.0):
        return round(float(e.dxf.get(name, default)), 6) + 0.0

    kind = e.dxftype()
    shape = [kind, r(Vec3(e.dxf.get("extrusion", (0, 0, 1))))]
    if kind in ("CIRCLE", "ARC"):
        shape += [g("radius"), r(e.ocs().to_wcs(e.dxf.center) + d)]
        if kind == "ARC":
            shape += [r(e.start_point + d), r(e.end_point + d)]
    elif kind == "TEXT":
        shape += [e.dxf.text, r(e.ocs().to_wcs(e.dxf.insert) + d), g("rotation") % 360,
                  g("height"), int(e.dxf.get("text_generation_flag", 0))]
    elif kind in ("ATTRIB", "ATTDEF"):
        shape += [e.dxf.tag, e.dxf.text, r(e.ocs().to_wcs(e.dxf.insert) + d), g("rotation") % 360,
                  g("height"), int(e.dxf.get("text_generation_flag", 0))]
    elif kind == "INSERT":
        shape += [e.dxf.name, r(e.ocs().to_wcs(e.dxf.insert) + d), g("rotation") % 360,
                  g("xscale", 1), g("yscale", 1), g("zscale", 1),
                  int(e.dxf.get("column_count", 1)), int(e.dxf.get("row_count", 1)),
                  g("column_spacing"), g("row_spacing"), [round_shape(a, d) for a in e.attribs]]
    elif kind == "MTEXT":
        shape += [e.text, r(Vec3(e.dxf.insert) + d), g("char_height"), g("width")]
    return str(shape)


def facing(a, b, dx, dy, dwgread=None):
    d = Vec3(float(dx), float(dy), 0)
    kinds = ("CIRCLE", "ARC", "TEXT", "INSERT", "MTEXT")

    def shapes(doc, d=Vec3()):
        # The model space moved, the blocks' attribute definitions where they were.
        found = [round_shape(e, d) for e in doc.modelspace() if e.dxftype() in kinds]
        return found + [round_shape(e) for e in doc.blocks.get("TAGGED").query("ATTDEF")]
    has = shapes(load(b, dwgread))
    missing = [m for m in shapes(ezdxf.readfile(a), d) if m not in has]
    print(json.dumps({"missing": missing, "has": has if missing else []}))


def mlines(out, bare=None):
    doc = ezdxf.new("R2000")
    doc.linetypes.add("DASHED", [0.6, 0.5, -0.1])
    style = doc.mline_styles.new("Triple")
    style.dxf.description = "three lines"
    style.dxf.flags = 1 | 16 | 256  # filled, start square cap, end square cap
    style.dxf.fill_color = 3
    style.dxf.start_angle = 60.0
    style.dxf.end_angle = 120.0
    style.elements.append(1.0, 1, "BYLAYER")
    style.elements.append(0.0, 5, "DASHED")
    style.elements.append(-1.5, 256, "BYBLOCK")
    msp = doc.modelspace()
    msp.add_line((0, 20), (10, 20))
    m = msp.add_mline([(0, 0), (10, 0), (10, 10)], dxfattribs={"style_name": "Triple"})
    if bare:
        for v in m.vertices:
            v.line_params, v.fill_params = [], []
    doc.saveas(out)


def styles(path, dwgread=None):
    doc = load(path, dwgread)
    out = {}
    for _, s in doc.mline_styles:
        d = s.dxf
        out[d.name.upper()] = [d.get("description", ""), d.get("flags", 0), d.get("fill_color", 256),
                               round(d.get("start_angle", 90), 6), round(d.get("end_angle", 90), 6),
                               [[round(e.offset, 6), e.color, e.linetype.upper()] for e in s.elements]]
    if path.lower().endswith(".dwg"):
        # What the other reader does not give back of a DWG: the end angle, and line types
        # other than by layer or by block.
        for v in out.values():
            v[4] = None
            v[5] = [[o, c, t if t in ("BYLAYER", "BYBLOCK") else None] for o, c, t in v[5]]
    # Each multiline's style, its count of lines, the lines each vertex carries and where the
    # first vertex's lines start along its miter.
    lines = [[m.dxf.get("style_name", "").upper(), m.dxf.get("style_element_count", 0),
              [len(v.line_params) for v in m.vertices],
              [round(p[0], 6) + 0.0 for p in m.vertices[0].line_params if p] if m.vertices else []]
             for m in doc.modelspace().query("MLINE")]
    print(json.dumps({"styles": out, "mlines": lines}))


def snapshot(path, lenient=False):
    # Lenient for files of other writers (dwgread's DXF), which ezdxf may read only by
    # recovering (whose decoding fails on some files the strict reading takes).
    try:
        doc = ezdxf.readfile(path)
    except Exception:
        if not lenient:
            raise
        doc = ezdxf.recover.readfile(path)[0]
    objects = {}
    for e in doc.entitydb.values():
        if not e.is_alive:
            continue
        tc = TagCollector(dxfversion=doc.dxfversion)
        try:
            e.export_dxf(tc)
        except ezdxf.lldxf.const.DXFInternalEzdxfError:
            continue  # what ezdxf makes up for an R12 file, which has no such records
        objects[e.dxf.handle] = (e.dxftype(), [[t.code, str(t.value)] for t in tc.tags])
    return doc, objects, raw_header(path)


def raw_header(path):
    """The header variables as the file writes them (ezdxf makes up a few that are missing)."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    header, name, inside = {}, None, False
    for i in range(0, len(lines) - 1, 2):
        code, value = lines[i].strip(), lines[i + 1]
        if code == "2" and value == "HEADER":
            inside = True
        elif code == "0" and inside:
            break
        elif inside and code == "9":
            name = value
            header[name] = []
        elif inside and name:
            header[name].append((code, value.strip()))
    return header


def handseed(header):
    try:
        return int(dict(header.get("$HANDSEED", [("5", "0")])).get("5", "0"), 16)
    except ValueError:  # a writer that left it empty
        return 0


def own_objects(objects, header):
    """Leaves out what ezdxf made up while reading (handles from the file's $HANDSEED on)."""
    seed = handseed(header)
    return {h: v for h, v in objects.items() if not seed or int(h, 16) < seed}


POINTERS = set(range(320, 370)) | set(range(390, 400)) | {480, 481}


def made_refs(objects, header, known=None):
    """Pointers to what a reader or writer made up (from the file's $HANDSEED on, or not among
    `known` handles) read "made": their numbers are the maker's, not the drawing's."""
    seed = handseed(header)

    def made(v):
        try:
            h = int(v, 16)
        except ValueError:
            return False
        return h and ((seed and h >= seed) or (known is not None and v.upper() not in known))
    return {h: (kind, [[c, "made" if c in POINTERS and made(v) else v] for c, v in tags])
            for h, (kind, tags) in objects.items()}


def differences(a, b, lenient=False, known=None):
    _, oa, ha = snapshot(a, lenient)
    doc_b, ob, hb = snapshot(b, lenient)
    oa, ob = own_objects(oa, ha), own_objects(ob, hb)
    oa, ob = made_refs(oa, ha, known), made_refs(ob, hb, known)
    audit = doc_b.audit()
    changed = sorted(h for h in oa if h in ob and oa[h] != ob[h])
    out = {
        "only_a": sorted(oa[h][0] + " " + h for h in oa if h not in ob),
        "only_b": sorted(ob[h][0] for h in ob if h not in oa),
        "only_b_handles": sorted(ob[h][0] + " " + h for h in ob if h not in oa),
        "changed": [oa[h][0] + " " + h for h in changed],
        "header": sorted(k for k in set(ha) | set(hb) if ha.get(k) != hb.get(k)),
        "audit_errors": [str(e.message) for e in audit.errors],
        "objects": len(oa),
        "layouts": sorted(doc_b.layouts.names()),
        "blocks": sorted(b.name for b in doc_b.blocks if b.name[:1] not in "*_"),
        "groups": sorted(n + ":" + ",".join(sorted(e.dxf.handle for e in g)) for n, g in doc_b.groups),
    }
    # What the changed objects became, for the test to read the edit back.
    out["tags"] = {h: ob[h][1] for h in changed}
    out["was"] = {h: oa[h][1] for h in changed}
    return out


def compare(a, b):
    out = differences(a, b)
    del out["was"], out["only_b_handles"]
    print(json.dumps(out))


# What an added layout brings: its layout object, block and viewport; what the save adds to
# register its own extended data.
LAYOUT_PIECES = {"LAYOUT": 1, "BLOCK_RECORD": 1, "BLOCK": 1, "ENDBLK": 1, "VIEWPORT": 1, "APPID": 1}
OWNER_CODES = (330,)
POINTER_CODES = {330, 340, 350, 360}


def owned_by(objects, root):
    """The handles whose owner chain leads to `root` in a snapshot's objects."""
    owner = {}
    for h, (_, tags) in objects.items():
        for code, value in tags:
            if code in OWNER_CODES:
                owner[h] = value  # the last 330 is the owner (the first may be a reactor)
    found = set()
    for h in objects:
        seen, x = set(), h
        while x in owner and x not in seen:
            seen.add(x)
            x = owner[x]
            if x == root:
                found.add(h)
                break
    return found


# Written anew by every save that writes them: their times.
EXTENTS = (14, 24, 34, 15, 25, 35)
SAVE_TIMES = ("$TDCREATE", "$TDUCREATE", "$TDUPDATE", "$TDUUPDATE", "$TDINDWG", "$TDUSRTIMER")


def edits(a, b, moved, erased, layer, dwgread=None, source=None):
    with tempfile.TemporaryDirectory() as tmp:
        paths = []
        for i, p in enumerate((a, b, source or a)):
            if p.lower().endswith(".dwg"):
                out = os.path.join(tmp, "%d.dxf" % i)
                subprocess.run([dwgread, "-O", "DXF", "-o", out, p], check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                p = out
            paths.append(p)
        lenient = paths[:2] != [a, b]
        _, oa, _ = snapshot(paths[0], lenient)
        # What the source holds: the rest a writer made, in each file under numbers of its own.
        _, os_, hs = snapshot(paths[2], lenient or paths[2] != source)
        known = set(own_objects(os_, hs))
        d = differences(paths[0], paths[1], lenient, known)
    moved, erased, layer = moved.upper(), erased.upper(), layer.upper()
    # The writer's own objects, matched by kind between the two saves (one handle may name
    # one in each).
    for k in [k for k in d["changed"] if k.split(" ")[1] not in known]:
        h = k.split(" ")[1]
        d["changed"].remove(k)
        d["only_a"].append(k)
        d["only_b"].append(d["tags"][h][0][1])
        d["only_b_handles"].append(d["tags"][h][0][1] + " " + h)
    made_b = [k for k in d["only_b_handles"] if k.split(" ")[1] not in known]
    for k in [k for k in d["only_a"] if k.split(" ")[1] not in known]:
        twin = next((m for m in made_b if m.split(" ")[0] == k.split(" ")[0]), None)
        if twin:
            made_b.remove(twin)
            d["only_a"].remove(k)
            d["only_b"].remove(k.split(" ")[0])
    # A file without layouts of its own gains those of its spaces with the one added.
    layoutless = not any(kind == "LAYOUT" for h, (kind, _) in os_.items() if h in known)
    gone = owned_by(oa, erased) | {erased}
    went_with = owned_by(oa, moved)
    missing, unexpected = [], []
    only_a = {k.split(" ")[1]: k for k in d["only_a"]}
    if erased not in only_a:
        missing.append("erased " + erased)
    unexpected += [k for h, k in only_a.items() if h not in gone]
    changed = {k.split(" ")[1]: k for k in d["changed"]}
    for what, h in (("moved", moved), ("layer", layer)):
        if h not in changed:
            missing.append(what + " " + h)
    pointing = {h for h, (_, tags) in oa.items()
                if any(c in POINTER_CODES and v.upper() in gone for c, v in tags)}
    for h, k in changed.items():
        if h in (moved, layer) or h in went_with or h in pointing:
            continue
        # The layout dictionary gains the added layout; a file without one gets one, which
        # the root dictionary and the spaces' block records name.
        if k.startswith("DICTIONARY ") and any(t[0] == 3 for t in d["tags"][h]) and \
                (len(d["tags"][h]) > len(d["was"][h]) or layoutless):
            continue
        # The model space's extents follow the entities moved and added.
        if k.startswith("LAYOUT ") and [t for t in d["tags"][h] if t[0] not in EXTENTS] == \
                [t for t in d["was"][h] if t[0] not in EXTENTS]:
            continue
        if layoutless and k.startswith("BLOCK_RECORD ") and \
                [t for t in d["tags"][h] if t[0] != 340] == [t for t in d["was"][h] if t[0] != 340]:
            continue
        was, now = d["was"][h], d["tags"][h]
        at = next((i for i in range(min(len(was), len(now))) if was[i] != now[i]), min(len(was), len(now)))
        unexpected.append("%s: %s -> %s" % (k, was[at:at + 2], now[at:at + 2]))
    pieces = dict(LAYOUT_PIECES, LINE=1)
    if layoutless:
        pieces["LAYOUT"] += 2  # the model and paper spaces'
        pieces["DICTIONARY"] = 1
    initial = dict(pieces)
    for kind in d["only_b"]:
        if pieces.get(kind, 0) > 0:
            pieces[kind] -= 1
        else:
            unexpected.append("added " + kind)
    missing += ["added " + k for k in ("LINE", "LAYOUT") if pieces[k] == initial[k]]
    # Extents follow the entities moved and added.
    unexpected += ["header " + k for k in d["header"]
                   if k not in ("$HANDSEED", "$EXTMIN", "$EXTMAX") + SAVE_TIMES]
    unexpected += ["audit " + e for e in d["audit_errors"]] if not lenient else []
    print(json.dumps({"missing": missing, "unexpected": sorted(unexpected), "layouts": d["layouts"]}))


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(*sys.argv[2:4])
    elif sys.argv[1] == "unmodelled":
        unmodelled(sys.argv[2])
    elif sys.argv[1] == "mlines":
        mlines(*sys.argv[2:4])
    elif sys.argv[1] == "styles":
        styles(*sys.argv[2:4])
    elif sys.argv[1] == "below":
        below(sys.argv[2])
    elif sys.argv[1] == "facing":
        facing(*sys.argv[2:7])
    elif sys.argv[1] == "edits":
        edits(*sys.argv[2:9])
    elif sys.argv[1] == "kept":
        kept(sys.argv[2], sys.argv[3])
    else:
        compare(sys.argv[2], sys.argv[3])
