#!/usr/bin/env python3
"""Real DXF files through the converter, saved unchanged as DXF (their own version) and as DWG.

  source_roundtrip.py CONVERTER [--dwgread DWGREAD] [--every N] [--root DIR]... [--keep DIR]
                      [--objects | --header] [--dwg DIR]... [--jobs N]

CONVERTER is zy_export_example (it opens a file into the kernel and saves it through the
export, as a user's Save As does). Every N-th DXF file under the roots (default /usr/share) is
saved as DXF of its own version and as DWG 2000; ezdxf reads the source and each saved file
(a DWG through DWGREAD) and compares the entities by kind, $INSUNITS, the paper layouts' page
setups, the dictionaries and the XRECORDs. Each saved file counts as "equal" (or with a
dictionary more, which a DWG writer adds), "named" (what differs is only kinds the save's note
names) or "differs" (listed with what differs). A sheet of no size, which the file never set,
is not compared.

With --objects the comparison is object for object (source_save_check.py's): each DXF is saved
as DXF of its own version and compared by handle, every group code, and the header as the file
writes it; each DWG under the --dwg roots is saved as DWG of its own version and both are read
through DWGREAD, and saved as DXF 2018 against DWGREAD's DXF of the source (that reader's own
faults show on both sides alike; what it writes of its own, listed at dwgread_terms and
dwgreads_pair, is left out, and the header is compared as --header compares it). A file
counts as "equal", "named" (what differs is only kinds the note names) or "differs" (listed,
with each changed object's first differing tag).
--jobs N runs N files at once.

With --header each DWG under the --dwg roots is saved as DXF 2018 and 2000 and as DWG 2000 and
2018, and every header variable of DWGREAD's DXF of the source is compared with the saved
file's (a DWG through DWGREAD as well). A variable counts when it changed, or when the saved
form lacks it while the source holds more than a new drawing (the kit's, from an empty DXF
saved through CONVERTER); it is "named" when the save's note names it. HEADER_RENEWED lists
what every save writes anew and is not compared.
"""
import argparse
import collections
import json
import os
import re
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import recover
from ezdxf.sections.headervars import HEADER_VAR_MAP

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import source_save_check  # noqa: E402

VERSIONS = {"AC1009": "R12", "AC1012": "R13", "AC1014": "R14", "AC1015": "R2000", "AC1018": "R2004",
            "AC1021": "R2007", "AC1024": "R2010", "AC1027": "R2013", "AC1032": "R2018"}


def load(path, dwgread, tmp):
    if path.lower().endswith(".dwg"):
        out = os.path.join(tmp, "as.dxf")
        subprocess.run([dwgread, "-O", "DXF", "-o", out, path], check=True, timeout=120,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        path = out
    return recover.readfile(path)[0]


def facts(doc):
    """What is compared, by kind: entities (layouts and named blocks), page setups, objects."""
    f = collections.Counter()
    for block in doc.blocks:
        if not block.is_any_layout and block.name[:1] in "*_":
            continue
        for e in block:
            f[e.dxftype()] += 1
    # A file that does not state its units (R12 has no $INSUNITS) gets the writer's default.
    if "$INSUNITS" in doc.header:
        f["$INSUNITS=%s" % doc.header["$INSUNITS"]] = 1
    for layout in doc.layouts:
        if layout.name == "Model":
            continue
        d = layout.dxf_layout.dxf
        # A sheet of no size is one the file never set: a writer's default fills it.
        if d.get("paper_width", 0) > 0 and d.get("paper_height", 0) > 0:
            f["page %s %.1fx%.1f r%d" % (layout.name, d.get("paper_width", 0), d.get("paper_height", 0),
                                         d.get("plot_rotation", 0))] = 1
    for o in doc.objects:
        if o.dxftype() in ("DICTIONARY", "XRECORD"):
            f[o.dxftype()] += 1
    return f


def convert(converter, src, fmt, version, out_dir):
    args = [converter, "--out-dir", out_dir, "--format", fmt]
    if version:
        args += ["--version", version]
    p = subprocess.run(args + [src], capture_output=True, text=True, timeout=600,
                       env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    name = os.path.splitext(os.path.basename(src))[0] + "." + fmt
    return os.path.join(out_dir, name), p.returncode, p.stdout + p.stderr


def dwg_version(path):
    with open(path, "rb") as f:
        return VERSIONS.get(f.read(6).decode("ascii", "replace"))


def first_change(was, now):
    """Where an object's tags first differ, as "code: before -> after"."""
    for i in range(max(len(was), len(now))):
        a = was[i] if i < len(was) else None
        b = now[i] if i < len(now) else None
        if a != b:
            return "%s -> %s" % (a, b)
    return ""


def object_diff(a, b, note, lenient, audit=True):
    """What differs between two DXF files object for object, and what of it the note leaves
    unnamed (an object's kind the note names by " KIND"); with `audit`, ezdxf's audit errors
    of B too."""
    d = source_save_check.differences(a, b, lenient)
    if not audit:
        d["audit_errors"] = []
    elif d["audit_errors"]:  # the source's own problems are not the save's
        had = {str(e.message) for e in source_save_check.snapshot(a, lenient)[0].audit().errors}
        d["audit_errors"] = [e for e in d["audit_errors"] if e not in had]
    found = {"only_a": d["only_a"], "only_b": d["only_b"], "header": d["header"], "audit": d["audit_errors"],
             "changed": ["%s: %s" % (k, first_change(d["was"][k.split(" ")[1]], d["tags"][k.split(" ")[1]]))
                         for k in d["changed"]]}
    named = lambda k: (" " + k.split(" ")[0]) in note
    unnamed = {"only_a": [k for k in d["only_a"] if not named(k)],
               "only_b": [k for k in d["only_b"] if not named(k)],
               "changed": [k for k in found["changed"] if not named(k)],
               "header": d["header"], "audit": d["audit_errors"]}
    return {k: v for k, v in found.items() if v}, {k: v for k, v in unnamed.items() if v}


REAL_CODES = set(range(10, 60)) | set(range(110, 150)) | set(range(210, 240)) | set(range(460, 470)) | \
    set(range(1010, 1060))
# R13's and R14's names of the records the later forms name in their own spelling.
FIXED_NAMES = {"*MODEL_SPACE", "*PAPER_SPACE", "BYLAYER", "BYBLOCK"}


def dwgread_terms(tags, version):
    """An object's tags in the terms both sides are compared in, leaving out what DWGREAD
    writes of its own (each shown by AutoCAD's DXF of the 2007 samples beside DWGREAD's DXF of
    the same DWG)."""
    out = []
    for code, value in tags:
        if 420 <= code <= 429:
            # DWGREAD writes a true colour with the DWG colour's method byte (0xC2) on top:
            # 3263201408 where AutoCAD writes 8421504.
            try:
                value = str(int(value) & 0xFFFFFF)
            except ValueError:
                pass
        elif code in source_save_check.POINTERS and value == "0":
            continue  # DWGREAD writes null references AutoCAD leaves out (341, 343, 348)
        elif code in (2, 3, 6) and version in ("R13", "R14") and value.upper() in FIXED_NAMES:
            value = value.upper()  # the later forms' fixed spelling of R13's and R14's names
        out.append([code, value])
    return out


def entry_pairs(tags):
    """A dictionary's entries as (name, object) pairs of tags, and its other tags."""
    head, pairs, i = [], [], 0
    while i < len(tags):
        if tags[i][0] == 3 and i + 1 < len(tags) and tags[i + 1][0] in (350, 360):
            pairs.append((tags[i], tags[i + 1]))
            i += 2
        else:
            head.append(tags[i])
            i += 1
    return head, pairs


def named_entries(tags, raw):
    """A dictionary's tags with its entries as DWGREAD's text `raw` lists them, without those
    of no name and no object: DWGREAD lists such entries in some dictionaries from 2013 on
    (the kit's reading finds none there), and ezdxf, reading them, gives the named entries
    after them the wrong objects (FBXASSET's 18A as 0)."""
    if not raw or not any(t == [3, ""] for t in raw):
        return tags
    head, _ = entry_pairs(tags)
    _, pairs = entry_pairs(raw)
    return head + [[c, v.upper() if c != 3 else v] for p in pairs if p[0][1] for c, v in p]


def sorted_entries(tags):
    """A dictionary's entries in name order: their order is not the drawing's (DWGREAD writes
    them in the record's, the kit in its own)."""
    head, pairs = entry_pairs(tags)
    return head + [t for p in sorted(pairs, key=lambda p: p[0][1].upper()) for t in p]


def dwgreads_pair(ta, tb, version):
    """Whether DWGREAD's tag `ta` and the save's `tb` differ by DWGREAD's reading alone."""
    (ca, va), (cb, vb) = ta, tb
    if ca != cb:
        return False
    if va == vb:
        return True
    # DWGREAD writes 16 significant digits, which do not give the double back.
    if ca in REAL_CODES:
        try:
            x, y = float(va), float(vb)
            return abs(x - y) <= 1e-14 * max(1.0, abs(x), abs(y))
        except ValueError:
            return False
    # From 2004, DWGREAD reads a by-layer colour as 0 (AutoCAD's 2007 DXF has 256).
    if ca == 62 and va == "0" and vb == "256" and version not in ("R13", "R14", "R2000"):
        return True
    # A colour held whole in a 90s group (a multileader style's): DWGREAD gives 0 where
    # AutoCAD's 2007 DXF has -1056964608 (by block).
    return 90 <= ca <= 99 and va == "0" and vb.startswith("-10")


def without(tags, code):
    return [t for t in tags if t[0] != code]


def dwgreads_kind(kind, a, b, version, saved_dxf=True):
    """`a` and `b` with what DWGREAD writes otherwise than AutoCAD for one kind of object
    taken out, each by the AutoCAD DXF beside the 2007 samples that shows it; `saved_dxf`
    when `b` is the save's own DXF rather than DWGREAD's reading of a saved DWG."""
    codes = lambda tags: {c for c, _ in tags}
    if kind in ("BLOCK", "ENDBLK") and 67 not in codes(a) and [67, "1"] in b:
        # A paper space's block begins and ends in paper space (67 1 on *Paper_Space0 of
        # Line.dxf); DWGREAD writes that of the active layout's block only.
        b = without(b, 67)
    elif kind == "BLOCK_RECORD" and 70 not in codes(a):
        # DWGREAD writes an empty preview (310) before the units, explodable and scalable
        # flags, and ezdxf then reads none of them; Line.dxf's *Model_Space has 70 0, 280 1,
        # 281 0 where the file has no preview.
        b = [t for t in b if t[0] not in (70, 280, 281)]
    elif kind == "MLEADERSTYLE" and saved_dxf:
        # DWGREAD gives the text's alignment to its extent (295) and the one to its frame
        # (296) each other's value: Line.dxf's Standard has 295 0, 296 1.
        at = {c: i for i, (c, _) in enumerate(a) if c in (295, 296)}
        if len(at) == 2:
            a = [list(t) for t in a]
            a[at[295]][1], a[at[296]][1] = a[at[296]][1], a[at[295]][1]
    elif kind == "LAYOUT" and 331 not in codes(a) and b and b[-1][0] == 331 and \
            [100, "AcDbLayout"] in b and b[b.index([100, "AcDbLayout"]) + 1] == [1, "Model"]:
        # The model layout's last active view is the active viewport record (331 94 in
        # Line.dxf); DWGREAD writes none for the later versions' model layout.
        b = b[:-1]
    elif kind == "LAYER" and version in ("R13", "R14", "R2000", "R2004") and 347 not in codes(a):
        # A drawing before 2007 has no materials: the save gives each layer the Global one of
        # the three it adds (which are not compared).
        b = without(b, 347)
    return a, b


def dwgread_first_change(kind, a, b, version, saved_dxf=True):
    """Where DWGREAD's tags `a` and the save's `b` of one object first differ by more than
    DWGREAD's reading, as first_change gives it; "" where they do not."""
    if kind == "VISUALSTYLE":
        # DWGREAD writes the record in its DWG version's form, the kit in the target's (the
        # VISUALSTYLE row of the architecture); the kit's tests hold its values to AutoCAD's.
        return ""
    a, b = dwgreads_kind(kind, a, b, version, saved_dxf)
    n = min(len(a), len(b))
    for i in range(n):
        if not dwgreads_pair(a[i], b[i], version):
            return first_change(a[i:], b[i:])
    return first_change(a[n:], b[n:])


def raw_records(path, kind):
    """The groups of each object of `kind` as the file writes them, by handle."""
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    tags = [(int(lines[i].strip()), lines[i + 1].strip()) for i in range(0, len(lines) - 1, 2)
            if lines[i].strip().lstrip("-").isdigit()]
    out, cur = {}, None
    for code, value in tags:
        if code == 0:
            cur = [] if value == kind else None
        elif cur is not None:
            if code in (5, 105) and not cur:
                out[value.upper()] = cur
            cur.append([code, value])
    return out


# The further dimension variables a 2007 DIMSTYLE holds and the kit's styles do not (the
# dimension style row of the architecture), at AutoCAD's defaults, by code and place among
# those of one code: DIMFXL, DIMJOGANG, DIMTFILL, DIMTFILLCLR (after the flags' 70),
# DIMARCSYM, DIMFXLON, DIMTXTDIRECTION.
DIM_NOT_HELD = {(49, 0): 1.0, (50, 0): 45.0, (69, 0): 0, (70, 1): 0, (90, 0): 0, (290, 0): 0, (294, 0): 0}


def dimstyle_change(a, b, version):
    """DWGREAD's DIMSTYLE groups `a` against the save's `b` as the files write them: DWGREAD
    leaves out the variables at zero and at its own defaults, for which ezdxf puts in other
    defaults of its own (DIMTAD 1 where Line.dxf's Standard holds the default 0), so only
    the variables DWGREAD writes are compared, each by its code and its place among those
    of one code. "" where nothing differs."""
    def keyed(tags):
        seen, out = collections.Counter(), {}
        for code, value in tags:
            if code in (5, 105, 100, 1001) or code >= 1000:
                continue
            out[(code, seen[code])] = value
            seen[code] += 1
        return out
    ka, kb = keyed(a), keyed(b)
    for key, va in ka.items():
        code = key[0]
        vb = kb.get(key)
        if vb is None:
            if code in source_save_check.POINTERS and va == "0":
                continue
            try:
                if key in DIM_NOT_HELD and float(va) == DIM_NOT_HELD[key]:
                    continue
            except ValueError:
                pass
            return "%s -> None" % [code, va]
        # A by-block colour DWGREAD writes whole (the method byte on top), AutoCAD as 0.
        if 176 <= code <= 178 and va == "-1056964608" and vb == "0":
            continue
        if not dwgreads_pair([code, va], [code, vb], version):
            return "%s -> %s" % ([code, va], [code, vb])
    # Extended data as the object holds it, in order.
    xa, xb = [t for t in a if t[0] >= 1000], [t for t in b if t[0] >= 1000]
    return first_change(xa, xb) if xa != xb else ""


def dwg_object_diff(a, b, note, version, audit):
    """object_diff for a DWG source, DWGREAD's own writing left out of both sides."""
    d = source_save_check.differences(a, b, True)
    if not audit:
        d["audit_errors"] = []
    _, oa, ha = source_save_check.snapshot(a, True)
    _, ob, hb = source_save_check.snapshot(b, True)
    oa = source_save_check.made_refs(source_save_check.own_objects(oa, ha), ha)
    ob = source_save_check.made_refs(source_save_check.own_objects(ob, hb), hb)
    terms = lambda kind, tags: (sorted_entries if kind == "DICTIONARY" else list)(dwgread_terms(tags, version))
    dicts_a = raw_records(a, "DICTIONARY")
    oa = {h: (k, named_entries(t, dicts_a.get(h)) if k == "DICTIONARY" else t) for h, (k, t) in oa.items()}
    if not audit:  # a saved DWG, read through DWGREAD as well
        dicts_b = raw_records(b, "DICTIONARY")
        ob = {h: (k, named_entries(t, dicts_b.get(h)) if k == "DICTIONARY" else t) for h, (k, t) in ob.items()}
    ta = {h: (k, terms(k, t)) for h, (k, t) in oa.items()}
    tb = {h: (k, terms(k, t)) for h, (k, t) in ob.items()}
    # Only a DXF save is checked by ezdxf's audit; a DWG save is read through DWGREAD too.
    saved_dxf = audit
    changes = {h: dwgread_first_change(ta[h][0], ta[h][1], tb[h][1], version, saved_dxf) for h in sorted(ta) if h in tb}
    dims_a, dims_b = raw_records(a, "DIMSTYLE"), raw_records(b, "DIMSTYLE")
    for h in changes:
        if ta[h][0] == "DIMSTYLE" and h in dims_a and h in dims_b:
            changes[h] = dimstyle_change(dims_a[h], dims_b[h], version)
    changed = ["%s %s: %s" % (ta[h][0], h, c) for h, c in changes.items() if c]
    kinds_a = {k for k, _ in oa.values()}
    # DWGREAD writes no MATERIAL; before 2007 the save adds the three every later drawing has.
    only_b = [k + " " + h for h, (k, _) in ob.items() if h not in oa and not (k == "MATERIAL" and k not in kinds_a)]
    only_a = ["%s %s" % (k, h) for h, (k, _) in oa.items() if h not in ob]
    found = {"only_a": sorted(only_a), "only_b": sorted(only_b), "changed": changed, "audit": d["audit_errors"]}
    named = lambda k: (" " + k.split(" ")[0]) in note
    unnamed = {k: [x for x in v if not named(x)] if k != "audit" else v for k, v in found.items()}
    return {k: v for k, v in found.items() if v}, {k: v for k, v in unnamed.items() if v}


def dwgread_dxf(dwgread, path, out):
    subprocess.run([dwgread, "-O", "DXF", "-o", out, path], check=True, timeout=300,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return out


def saved_for_reading(converter, dwgread, src, fmt, ver, tmp, results, form):
    """Saves `src` as `fmt` of `ver`: the saved file as DXF (a DWG through DWGREAD) and the
    note; None for the file, with the verdict added to `results`, when that fails."""
    out, rc, note = convert(converter, src, fmt, ver, tmp)
    if rc != 0 or not os.path.exists(out):
        results.append((form, "failed", {"note": note[-400:]}))
        return None, note
    if fmt != "dwg":
        return out, note
    try:
        return dwgread_dxf(dwgread, out, os.path.join(tmp, "saved.dxf")), note
    except Exception as e:
        results.append((form, "unreadable", {"error": str(e)[:300]}))
        return None, note


def objects_one(args):
    """One file of the object-for-object run: [(form, verdict, details)]."""
    converter, dwgread, src, keep, new = args
    results = []
    with tempfile.TemporaryDirectory(dir=keep) as tmp:
        dwg = src.lower().endswith(".dwg")
        lenient, other = dwg, False
        if dwg:
            version = dwg_version(src)
            try:
                ref = dwgread_dxf(dwgread, src, os.path.join(tmp, "source.dxf"))
            except Exception:
                return [("dwg", "unreadable", {})]
            # A DWG in its own version, but R13 and R14 (which the writer does not write) in 2000.
            saves = (("dwg", None), ("dxf", "R2018"))
        else:
            try:
                version = VERSIONS.get(ezdxf.readfile(src).dxfversion)
                lenient = False
            except Exception:
                try:
                    version = VERSIONS.get(recover.readfile(src)[0].dxfversion)
                    lenient = True
                except Exception:
                    return [("dxf", "unreadable", {})]
            ref = src
            saves = (("dxf", version),)
            # ezdxf reads R13 and R14 as 2000, the version they are saved in: another version.
            acadver = source_save_check.raw_header(src).get("$ACADVER", [("1", "")])[0][1]
            other = acadver in ("AC1012", "AC1014")
        for fmt, ver in saves:
            form = ("dwg " if dwg else "") + fmt
            if (dwg and fmt == "dwg" and version in ("R13", "R14")) or (not dwg and other):
                form += " R2000"  # another version: the reader's view of each differs
            out, note = saved_for_reading(converter, dwgread, src, fmt, ver, tmp, results, form)
            if not out:
                continue
            try:
                if dwg:
                    found, unnamed = dwg_object_diff(ref, out, note, version, audit=fmt == "dxf")
                    docs = [recover.readfile(ref)[0]] + ([recover.readfile(out)[0]] if fmt == "dxf" else [])
                    header = header_diff(source_save_check.raw_header(ref), source_save_check.raw_header(out),
                                         note, new, docs, fmt == "dwg" and version not in ("R13", "R14"),
                                         None if fmt == "dwg" else "AC1032")[1]
                    if header:
                        found["header"] = unnamed["header"] = sorted(header)
                else:
                    found, unnamed = object_diff(ref, out, note, lenient or dwg, audit=fmt == "dxf")
            except Exception as e:
                results.append((form, "unreadable", {"error": str(e)[:300]}))
                continue
            verdict = "equal" if not found else "named" if not unnamed else "differs"
            details = {}
            if unnamed:
                details = {k: v[:12] for k, v in unnamed.items()}
                details["note"] = note.strip()[-300:]
            results.append((form, verdict, details))
    return results


def objects_main(a, files):
    import multiprocessing
    tally = collections.Counter()
    new = None
    if any(f.lower().endswith(".dwg") for f in files):
        with tempfile.TemporaryDirectory(dir=a.keep) as tmp:
            new = new_drawing_header(a.converter, a.dwgread, tmp)
    jobs = [(a.converter, a.dwgread, f, a.keep, new) for f in files]
    with multiprocessing.Pool(a.jobs) as pool:
        for src, results in zip(files, pool.imap(objects_one, jobs)):
            for form, verdict, details in results:
                tally[form + " " + verdict] += 1
                if details:
                    print(json.dumps(dict(file=src, form=form, verdict=verdict, **details)), flush=True)
    print(json.dumps({"files": len(files), "tally": tally}))


# Written anew by every save, so not compared: the version and its release, the next free
# handle, the time of this save, this save's own identity (each save is another
# version of the drawing), the versions the content needs (a DWG reader's working value), and
# the extents, worked out from the contents (a DWG's stored ones may be older).
HEADER_RENEWED = {"$ACADVER", "$ACADMAINTVER", "$HANDSEED", "$TDUPDATE",
                  "$TDUUPDATE", "$VERSIONGUID", "$REQUIREDVERSIONS", "$EXTMIN", "$EXTMAX",
                  "$PEXTMIN", "$PEXTMAX"}
# Not the drawing's: what DWGREAD makes up ($AXISMODE and $AXISUNIT, which no DWG from R13 on
# holds, and $HANDLING, always on from R13 and given as 0), and R13's and R14's $DIMFIT and
# $DIMUNIT, which later forms hold as $DIMATFIT and $DIMTMOVE, $DIMLUNIT and $DIMFRAC.
HEADER_NOT_COMPARED = {"$AXISMODE", "$AXISUNIT", "$HANDLING", "$DIMFIT", "$DIMUNIT"}
# What DWGREAD decodes wrongly from some versions of DWG (the other readers give what the
# drawing holds): colours of 2004 on (ByLayer as 0, $INTERFERECOLOR's 1 as 256) and a few
# texts of 2007 on, cut to their first letter. Compared only between two DWG of one version.
DWGREAD_MISREAD = {"$CECOLOR", "$INTERFERECOLOR", "$CMLSTYLE", "$MENU"}
# References a new drawing sets, by the entry of its dictionary they name.
NEW_REFERENCES = {"$CMATERIAL": "BYLAYER", "$INTERFEREOBJVS": "REALISTIC",
                  "$INTERFEREVPVS": "WIREFRAME"}
DATES = {"$TDCREATE", "$TDUCREATE", "$TDINDWG", "$TDUSRTIMER"}
HEADER_FORMS = (("dxf", "R2018"), ("dxf", "R2000"), ("dwg", "R2000"), ("dwg", "R2018"))


def same_value(a, b):
    """Two header variables' groups alike: the same codes, reals within what the text keeps,
    record names in any case. A switch 2004 and 2007 write as 290 and later forms as 280 with
    more values compares as on or off."""
    if len(a) != len(b):
        return False
    for (ca, va), (cb, vb) in zip(a, b):
        if va == vb and ca == cb:
            continue
        if {ca, cb} == {"280", "290"}:
            if (va.strip() not in ("", "0")) != (vb.strip() not in ("", "0")):
                return False
            continue
        if ca != cb:
            return False
        if ca in ("2", "6", "7", "8") and va.upper() == vb.upper():
            continue
        try:
            x, y = float(va), float(vb)
        except ValueError:
            return False
        if abs(x - y) > 1e-9 * max(1.0, abs(x), abs(y)):
            return False
    return True


def dwgread_date(groups):
    """A date as DWGREAD writes it (the milliseconds as hundred-millionths of a day) as the
    file holds it."""
    v = float(groups[0][1])
    days = int(v)
    return [(groups[0][0], repr(days + round((v - days) * 1e8) / 86400000.0))]


def noted_vars(note):
    """The header variables a save's note names as not kept."""
    named = set()
    for m in re.finditer(r"(\d+) header variables? not kept in this form: ", note):
        names = note[m.end():].split(", ")[:int(m.group(1))]
        named |= {"$" + n.split()[0] for n in names if n.strip()}
    return named


# A new drawing's values of what only the forms up to R14 hold, which no form the kit writes
# has (so they cannot be read from a save).
NEW_UP_TO_R14 = {"$ATTDIA": "0", "$ATTREQ": "1", "$BLIPMODE": "0", "$COORDS": "1", "$DELOBJ": "1",
                 "$DRAGMODE": "2", "$OSMODE": "0", "$PICKSTYLE": "1"}


def new_drawing_header(converter, dwgread, tmp):
    """The header of a new drawing of the kit's: a DXF with nothing but its version saved as
    DWG 2018, through DWGREAD as the sources."""
    src = os.path.join(tmp, "new.dxf")
    with open(src, "w") as f:
        f.write("0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1032\n0\nENDSEC\n0\nEOF\n")
    os.mkdir(os.path.join(tmp, "out"))
    out, rc, note = convert(converter, src, "dwg", "R2018", os.path.join(tmp, "out"))
    if rc != 0:
        raise RuntimeError("a new drawing does not save: " + note[-300:])
    header = source_save_check.raw_header(dwgread_dxf(dwgread, out, os.path.join(tmp, "new_dwg.dxf")))
    header.update({k: [("70", v)] for k, v in NEW_UP_TO_R14.items()})
    return header


def entry_name(docs, handle):
    """The name under which an object's owner dictionary lists it ("" for none), from the
    first of `docs` that holds it."""
    for doc in docs:
        try:
            obj = doc.entitydb.get(handle.upper())
            owner = doc.entitydb.get(obj.dxf.owner)
            return next(k for k, v in owner.items() if getattr(v, "dxf", None) and v.dxf.handle == obj.dxf.handle)
        except Exception:
            continue
    return ""


def dxf_holds(name, tag):
    """Whether DXF of version `tag` (AC1015...) has a place for a header variable, as ezdxf
    knows them."""
    v = HEADER_VAR_MAP.get(name)
    return v is not None and v.mindxf <= tag <= v.maxdxf


def header_diff(source, saved, note, new, docs, same_version, form_tag):
    """The source's header variables the saved file changed or lacks: {name: [was, now]}, and
    those of them the note does not name. `docs` hold the objects the references name;
    `form_tag` is a DXF save's version (None for a DWG, whose reading through DWGREAD lists
    every variable its version has)."""
    saved_dwg = form_tag is None
    found = {}
    for name, was in source.items():
        if name in HEADER_RENEWED or name in HEADER_NOT_COMPARED:
            continue
        if name in DWGREAD_MISREAD and not same_version:
            continue
        now = saved.get(name)
        if name in DATES and not saved_dwg:
            was = dwgread_date(was)
        # Missing where the form has a place for it is lost; where it has none, only a value
        # beyond a new drawing's is.
        if now is None and not (form_tag and dxf_holds(name, form_tag)):
            if name in NEW_REFERENCES:
                if entry_name(docs, was[0][1]).upper() == NEW_REFERENCES[name]:
                    continue
            elif name in new and same_value(was, new[name]):
                continue  # a new drawing's value: nothing to keep
        if now is None or not same_value(was, now):
            found[name] = [was, now]
    named = noted_vars(note)
    return found, {k: v for k, v in found.items() if k not in named}


def header_one(args):
    """One DWG of the header run: [(form, verdict, details)]."""
    converter, dwgread, src, keep, new = args
    results = []
    with tempfile.TemporaryDirectory(dir=keep) as tmp:
        try:
            ref = dwgread_dxf(dwgread, src, os.path.join(tmp, "source.dxf"))
            source = source_save_check.raw_header(ref)
            # DWGREAD leaves some objects out (materials): the DXF save holds them too.
            docs = [recover.readfile(ref)[0]]
        except Exception:
            return [("dwg", "unreadable", {})]
        version = dwg_version(src)
        for fmt, ver in HEADER_FORMS:
            form = "%s %s" % (fmt, ver)
            out, note = saved_for_reading(converter, dwgread, src, fmt, ver, tmp, results, form)
            if not out:
                continue
            try:
                if fmt == "dxf" and len(docs) == 1:
                    docs.append(recover.readfile(out)[0])
                tag = None if fmt == "dwg" else next(k for k, v in VERSIONS.items() if v == ver)
                found, unnamed = header_diff(source, source_save_check.raw_header(out), note, new, docs,
                                             fmt == "dwg" and ver == version, tag)
            except Exception as e:
                results.append((form, "unreadable", {"error": str(e)[:300]}))
                continue
            verdict = "equal" if not found else "named" if not unnamed else "differs"
            results.append((form, verdict, {"unnamed": unnamed} if unnamed else {}))
    return results


def header_main(a, files):
    import multiprocessing
    with tempfile.TemporaryDirectory(dir=a.keep) as tmp:
        new = new_drawing_header(a.converter, a.dwgread, tmp)
    tally, by_var = collections.Counter(), collections.Counter()
    jobs = [(a.converter, a.dwgread, f, a.keep, new) for f in files]
    with multiprocessing.Pool(a.jobs) as pool:
        for src, results in zip(files, pool.imap(header_one, jobs)):
            for form, verdict, details in results:
                tally[form + " " + verdict] += 1
                by_var.update(details.get("unnamed", {}).keys())
                if details:
                    print(json.dumps(dict(file=src, form=form, verdict=verdict, **details)), flush=True)
    print(json.dumps({"files": len(files), "tally": tally, "unnamed": by_var}))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("converter")
    ap.add_argument("--dwgread", default="/work/shared/tools/libredwg/dwgread")
    ap.add_argument("--every", type=int, default=1)
    ap.add_argument("--root", action="append")
    ap.add_argument("--keep")
    ap.add_argument("--objects", action="store_true")
    ap.add_argument("--dwg", action="append", default=[])
    ap.add_argument("--jobs", type=int, default=1)
    ap.add_argument("--header", action="store_true")
    a = ap.parse_args()
    if a.header:
        return header_main(a, sorted(os.path.join(d, n) for root in a.dwg for d, _, names in os.walk(root)
                                     for n in names if n.lower().endswith(".dwg"))[::a.every])
    files = sorted(os.path.join(d, n) for root in (a.root or ["/usr/share"])
                   for d, _, names in os.walk(root) for n in names if n.lower().endswith(".dxf"))
    files = files[::a.every]
    if a.objects:
        files += sorted(os.path.join(d, n) for root in a.dwg for d, _, names in os.walk(root)
                        for n in names if n.lower().endswith(".dwg"))[::a.every]
        return objects_main(a, files)
    tally = collections.Counter()
    for src in files:
        with tempfile.TemporaryDirectory(dir=a.keep) as tmp:
            try:
                source = load(src, a.dwgread, tmp)
            except Exception as e:  # a file ezdxf cannot read is not ours to judge
                tally["unreadable"] += 1
                continue
            before = facts(source)
            version = VERSIONS.get(source.dxfversion)
            for fmt, ver in (("dxf", version), ("dwg", "R2000")):
                out, rc, note = convert(a.converter, src, fmt, ver, tmp)
                if rc != 0 or not os.path.exists(out):
                    tally[fmt + " failed"] += 1
                    print(json.dumps({"file": src, "form": fmt, "failed": note[-400:]}))
                    continue
                try:
                    after = facts(load(out, a.dwgread, tmp))
                except Exception as e:
                    tally[fmt + " unreadable"] += 1
                    print(json.dumps({"file": src, "form": fmt, "unreadable": str(e)}))
                    continue
                sized = {k.split(" ")[1] for k in before if k.startswith("page ")}
                stated = any(k.startswith("$INSUNITS=") for k in before)
                diff = {k: [before.get(k, 0), after.get(k, 0)] for k in set(before) | set(after)
                        if before.get(k, 0) != after.get(k, 0) and
                        not (k.startswith("page ") and k.split(" ")[1] not in sized) and
                        not (k.startswith("$INSUNITS=") and not stated)}
                # A dictionary the writer adds (DWG's plot-style names) loses nothing.
                unnamed = {k: v for k, v in diff.items() if (" " + k) not in note and
                           not (k == "DICTIONARY" and v[1] > v[0])}
                if not unnamed and diff and all(k == "DICTIONARY" for k in diff):
                    diff = {}
                kind = "equal" if not diff else "named" if not unnamed else "differs"
                tally[fmt + " " + kind] += 1
                if unnamed:
                    print(json.dumps({"file": src, "form": fmt, "unnamed": unnamed,
                                      "note": note.strip()[-300:]}))
    print(json.dumps({"files": len(files), "tally": tally}))


if __name__ == "__main__":
    sys.exit(main())
