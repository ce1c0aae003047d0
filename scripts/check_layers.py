#!/usr/bin/env python3
"""Checks that every layer includes only itself and the layers below it.

Usage: check_layers.py <source root>

An include is placed where the compiler finds it: a quoted include beside the including file
first, then from the root; an angled one from the root.

Prints each offending include as "<file>:<line>: <include> (<why>)" and exits 1 when there
is one. Folders that do not exist yet are simply empty, so a new layer is checked from its
first file on.
"""
import os
import re
import sys

# Each layer and what it may include, lowest first. A file belongs to the layer of the longest
# folder that holds it; an include path is placed the same way. Paths outside these folders
# (system, Qt and other packages) are not ours and pass, except widgets (below).
_KERNEL = ["kernel/core", "kernel/display", "kernel/entities", "kernel/text", "kernel/api"]
_BELOW_KERNEL = ["platform", "zybase", "zyimage"]
LAYERS = {
    "platform": ["platform"],
    "zybase": ["platform", "zybase"],
    "zyimage": ["platform", "zyimage"],
    # The export header sits beside the kernel's folders and belongs to all of them.
    "kernel": _BELOW_KERNEL + ["kernel"],
}
for i, layer in enumerate(_KERNEL):
    LAYERS[layer] = _BELOW_KERNEL + ["kernel"] + _KERNEL[: i + 1]
# The DWG kit stands alone: it is our stand-in for an outside platform. Its core (the files
# directly in exchange/kit: objects, database, tables, streams, and the pieces every kind and
# format shares) is lowest, the entities above it, each format above both, and the formats'
# registration on top.
_KIT_CORE = ["exchange/kit", "exchange/kit/entities"]
LAYERS["exchange/kit"] = ["exchange/kit"]
LAYERS["exchange/kit/entities"] = _KIT_CORE
for fmt in ["dxf", "dxfout", "dwf", "plotstyle"]:
    LAYERS["exchange/kit/" + fmt] = _KIT_CORE + ["exchange/kit/" + fmt]
# The DWG writer shares the DXF writer's pieces (declared classes, extents, code page).
LAYERS["exchange/kit/dwg"] = _KIT_CORE + ["exchange/kit/dwg", "exchange/kit/dxfout"]
_KIT = [l for l in LAYERS if l.startswith("exchange/kit")] + ["exchange/kit/formats"]
LAYERS["exchange/kit/formats"] = _KIT
# The plug-in stands on the kit in floors, lowest first; each includes its own floor and those
# below:
#   services: the host side (file streams, crypto, host services, text encoders), over the
#             platform;
#   frame:    the call frame every export runs the kit in;
#   convert:  the converters between kit databases and kernel drawings, the only floor that
#             sees the kernel;
#   module:   the plug-in's exports, and the header of their types (exchange/api).
# A file directly in exchange/ belongs to the top.
LAYERS["exchange/services"] = ["platform", "exchange/services"] + _KIT
LAYERS["exchange/frame"] = LAYERS["exchange/services"] + ["exchange/frame"]
LAYERS["exchange/convert"] = (_BELOW_KERNEL + ["kernel"] + _KERNEL + LAYERS["exchange/frame"] +
                              ["exchange/convert"])
LAYERS["exchange/module"] = LAYERS["exchange/convert"] + ["exchange/module", "exchange/api"]
LAYERS["exchange"] = LAYERS["exchange/module"] + ["exchange"]
LAYERS["ole"] = _BELOW_KERNEL + ["kernel"] + _KERNEL + ["ole"]
# The viewer binds the exchange plug-in at run time: of it, only the ground's binders see the
# header of the exports' types.
FILE_LAYERS = {"exchange/module/zydwg_plugin_api.h": "exchange/api"}
# The DWG field visitor (and the bit streams and limits it stands on) belongs to the kit's core,
# as the DXF group views do: each entity kind describes its DWG fields in its own home.
for _h in ["dwg_archive.h", "dwg_bits.h", "dwg_bitwriter.h", "dwg_limits.h"]:
    FILE_LAYERS["exchange/kit/dwg/" + _h] = "exchange/kit"
# So do the forms of the kinds kept as groups: a DXF save of another version writes a kept
# object's groups in that version's form through them.
FILE_LAYERS["exchange/kit/dwg/dwg_forms.h"] = "exchange/kit"
LAYERS["exchange/api"] = ["platform", "exchange/api"]
_UNDER_VIEWER = _BELOW_KERNEL + ["kernel"] + _KERNEL
# The viewer is a stack of floors, lowest first; each includes its own floor and those below.
#   ground:  the profile names, the operation limits, the plug-in's signatures and binders, the
#            string tables, the active-operation switch;
#   parts:   the mouse tools, the dialogs, printing (one floor: they use each other);
#   view:    the view without widgets, its input and its commands;
#   top:     the control, its widgets (frame/) and the one header hosts include (public/),
#            then the viewer window (app/).
# The view tells the control of its events through an interface the control implements,
# so nothing runs back up. The export header at viewer/ belongs to every floor.
LAYERS["viewer"] = _UNDER_VIEWER + ["viewer"]
_GROUND = _UNDER_VIEWER + ["viewer", "viewer/ground"]
LAYERS["viewer/ground"] = _GROUND + ["exchange/api"]
_PARTS = ["viewer/tools", "viewer/dialogs", "viewer/print"]
for part in _PARTS:
    LAYERS[part] = _GROUND + _PARTS
LAYERS["viewer/view"] = _GROUND + _PARTS + ["viewer/view"]
_TOP = ["viewer/control", "viewer/frame", "viewer/public"]
for top in _TOP:
    LAYERS[top] = LAYERS["viewer/view"] + _TOP
LAYERS["viewer/app"] = LAYERS["viewer/view"] + _TOP + ["viewer/app"]
# What the shell and the upgrader share: settings, environments, instance lock, updates.
LAYERS["client"] = _BELOW_KERNEL + ["client"]
# The shell reaches the viewer through its public header only, and never the kernel or the
# exchange plug-in.
LAYERS["shell"] = _BELOW_KERNEL + ["client", "shell", "viewer/public"]
LAYERS["upgrader"] = _BELOW_KERNEL + ["client", "upgrader"]

# Only the platform (its message-box service) and the code above the kernel may use widgets.
NO_WIDGETS = ["zybase", "zyimage", "kernel", "exchange/kit"]
WIDGETS = re.compile(
    r"^(QtWidgets|Q(Application|Widget|MainWindow|Dialog|MessageBox|FileDialog)([>.]|$))")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".h", ".hpp", ".c", ".cpp")


def layer_of(path):
    """The layer of a file named one by one, else the longest layer folder that holds path,
    or None."""
    if path in FILE_LAYERS:
        return FILE_LAYERS[path]
    best = None
    for layer in LAYERS:
        if path == layer or path.startswith(layer + "/"):
            if best is None or len(layer) > len(best):
                best = layer
    return best


def is_ours(include):
    return include.split("/", 1)[0] in {l.split("/", 1)[0] for l in LAYERS} | {
        "tests", "bench", "fuzz", "examples", "tools", "support"}


def resolve(root, rel, quoted, inc):
    """The root-relative path an include names, found as the compiler finds it: a quoted
    include in the including file's folder first, then from the root."""
    if quoted:
        beside = os.path.normpath(os.path.join(os.path.dirname(rel), inc)).replace(os.sep, "/")
        if not beside.startswith("../") and os.path.isfile(os.path.join(root, beside)):
            return beside
    return inc


def check_file(root, rel, layer):
    allowed = LAYERS[layer]
    faults = []
    with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            inc = m.group(2)
            path = resolve(root, rel, m.group(1) == '"', inc)
            why = None
            if inc.startswith("../"):
                why = "relative include out of its folder; include from the root"
            elif "/" in path and is_ours(path):
                target = layer_of(path)
                if target is None or target not in allowed:
                    why = "%s may not include %s" % (layer, target or inc.split("/", 1)[0])
            elif WIDGETS.match(inc) and any(layer == w or layer.startswith(w + "/")
                                            for w in NO_WIDGETS):
                why = "%s may not use widgets" % layer
            if why:
                faults.append("%s:%d: %s (%s)" % (rel, number, inc, why))
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    faults = []
    checked = 0
    for top in sorted({l.split("/", 1)[0] for l in LAYERS}):
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root).replace(os.sep, "/")
                faults += check_file(root, rel, layer_of(rel))
                checked += 1
    for fault in faults:
        print(fault)
    print("%d files checked, %d offending includes" % (checked, len(faults)))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
