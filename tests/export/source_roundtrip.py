#!/usr/bin/env python3
"""Real DXF files through the converter, saved unchanged as DXF (their own version) and as DWG.

  source_roundtrip.py CONVERTER [--dwgread DWGREAD] [--every N] [--root DIR]... [--keep DIR]

CONVERTER is zy_export_example (it opens a file into the kernel and saves it through the
export, as a user's Save As does). Every N-th DXF file under the roots (default /usr/share) is
saved as DXF of its own version and as DWG 2000; ezdxf reads the source and each saved file
(a DWG through DWGREAD) and compares the entities by kind, $INSUNITS, the paper layouts' page
setups, the dictionaries and the XRECORDs. Each saved file counts as "equal" (or with a
dictionary more, which a DWG writer adds), "named" (what differs is only kinds the save's note
names) or "differs" (listed with what differs). A sheet of no size, which the file never set,
is not compared.
"""
import argparse
import collections
import json
import os
import subprocess
import sys
import tempfile

import ezdxf
from ezdxf import recover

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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("converter")
    ap.add_argument("--dwgread", default="/work/shared/tools/libredwg/dwgread")
    ap.add_argument("--every", type=int, default=1)
    ap.add_argument("--root", action="append")
    ap.add_argument("--keep")
    a = ap.parse_args()
    files = sorted(os.path.join(d, n) for root in (a.root or ["/usr/share"])
                   for d, _, names in os.walk(root) for n in names if n.lower().endswith(".dxf"))
    files = files[::a.every]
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
