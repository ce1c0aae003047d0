#!/usr/bin/env python3
"""Sums where a build's time goes, from the .ninja_log of a clean build.

Usage: build_cost.py <build dir> [--top N]

Each step's time (its end minus its start, milliseconds in the log) is charged to the target
that owns it (the "<name>.dir" folder CMake gives a target) and to the source folder its
object comes from. A step runs on one core, so on a machine that is not oversubscribed the
sums are CPU seconds. Prints the total, then the targets and folders that cost most.
"""
import collections
import os
import re
import sys

TARGET = re.compile(r"CMakeFiles/([^/]+)\.dir/(.*)$")


def read_log(path):
    """The last record of each output: {output: seconds}."""
    steps = {}
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 4:
                continue
            start, end, output = int(parts[0]), int(parts[1]), parts[3]
            steps[output] = (end - start) / 1000.0
    return steps


def owner(output):
    """(target, source folder) of one output; links and other steps have no folder."""
    m = TARGET.search(output)
    if not m:
        return os.path.basename(output), "(link and other steps)"
    target, rest = m.group(1), m.group(2)
    if "cmake_pch" in rest:
        return target, "(precompiled headers)"
    # Objects sit under the target's folder by their source path from the folder that made the
    # target; sources outside it appear with "__/" for each "..".
    base = output[:m.start()].rstrip("/")
    parts = base.split("/") if base else []
    for piece in rest.split("/")[:-1]:
        if piece == "__":
            if parts:
                parts.pop()
        else:
            parts.append(piece)
    return target, "/".join(parts) or "."


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    top = 15
    if "--top" in argv:
        top = int(argv[argv.index("--top") + 1])
    steps = read_log(os.path.join(argv[1], ".ninja_log"))
    by_target = collections.Counter()
    by_folder = collections.Counter()
    for output, seconds in steps.items():
        target, folder = owner(output)
        by_target[target] += seconds
        by_folder[folder] += seconds
    total = sum(steps.values())
    print("%d steps, %.0f s in all" % (len(steps), total))
    for title, table in (("targets", by_target), ("folders", by_folder)):
        print("\nCostliest %s:" % title)
        for name, seconds in table.most_common(top):
            print("  %8.0f s %5.1f %%  %s" % (seconds, 100.0 * seconds / max(total, 1e-9), name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
