#!/usr/bin/env python3
"""Reads a DXF file (ASCII or binary) with ezdxf, audits it and prints a JSON summary.

Exit status: 0 read and audited without errors, 1 read or audit errors, 3 ezdxf missing.
The summary lists the version, the audit's errors and fixes, chosen header values, the
layers, the layouts and every entity of every layout with its DXF attributes, so that tests
can compare what another program reads with what was written.
"""
import json
import sys


def plain(value):
    if isinstance(value, (int, float, str, bool)) or value is None:
        return value
    try:
        return [plain(v) for v in value]
    except TypeError:
        return str(value)


def extra(e):
    """Values ezdxf keeps outside the plain DXF attributes: point lists, texts, sub-entities."""
    kind = e.dxftype()
    if kind == "SPLINE":
        return {"control_points": plain(list(e.control_points)), "knots": plain(list(e.knots)),
                "fit_points": plain(list(e.fit_points)), "weights": plain(list(e.weights))}
    if kind == "LWPOLYLINE":
        return {"points": plain(list(e.get_points("xyseb")))}
    if kind == "POLYLINE":
        return {"vertices": [plain(v.dxf.location) for v in e.vertices]}
    if kind == "INSERT":
        return {"attribs": [[a.dxf.tag, a.dxf.text] for a in e.attribs]}
    if kind == "HATCH":
        paths = []
        for path in e.paths:
            count = len(path.vertices) if hasattr(path, "vertices") else len(path.edges)
            paths.append([int(path.path_type_flags), count])
        lines = len(e.pattern.lines) if e.pattern else 0
        return {"paths": paths, "pattern_lines": lines,
                "gradient": bool(e.gradient) if hasattr(e, "gradient") else False}
    if kind == "OLE2FRAME":
        return {"data_bytes": len(e.binary_data())}
    if kind == "MTEXT":
        return {"text": e.text}
    if kind in ("3DSOLID", "REGION", "BODY"):
        return {"sat": list(e.sat)}
    if kind == "MLINE":
        return {"vertices": [plain(v.location) for v in e.vertices]}
    return {}


def main(argv):
    try:
        import ezdxf
    except ImportError:
        print(json.dumps({"skip": "python3-ezdxf is not installed"}))
        return 3
    if len(argv) < 2:
        print("usage: dxf_audit.py FILE [HEADERVAR...]", file=sys.stderr)
        return 2
    summary = {"errors": [], "fixes": []}
    try:
        doc = ezdxf.readfile(argv[1])
    except Exception as exc:  # any reader failure is a finding, not a crash
        summary["errors"].append("read: %s: %s" % (type(exc).__name__, exc))
        print(json.dumps(summary))
        return 1
    auditor = doc.audit()
    summary["errors"] = [str(e.message) for e in auditor.errors]
    summary["fixes"] = [str(f.message) for f in auditor.fixes]
    summary["version"] = doc.dxfversion
    summary["header"] = {name: plain(doc.header.get("$" + name)) for name in argv[2:]}
    summary["layers"] = sorted(layer.dxf.name for layer in doc.layers)
    summary["appids"] = sorted(app.dxf.name for app in doc.appids)
    summary["layouts"] = sorted(doc.layout_names())
    summary["groups"] = {name: [e.dxf.handle for e in group] for name, group in doc.groups}
    objects = {}
    for obj in doc.objects:
        objects[obj.dxftype()] = objects.get(obj.dxftype(), 0) + 1
    summary["objects"] = objects
    entities = []
    for layout in doc.layouts:
        for e in layout:
            attribs = {k: plain(v) for k, v in e.dxfattribs().items()}
            item = {"type": e.dxftype(), "layout": layout.name, "dxf": attribs}
            xdata = {}
            if e.xdata is not None:
                for app in e.xdata.data:
                    xdata[app] = [[code, plain(value)] for code, value in e.get_xdata(app)]
            item["xdata"] = xdata
            item["extra"] = extra(e)
            entities.append(item)
    summary["entities"] = entities
    print(json.dumps(summary))
    return 1 if summary["errors"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
