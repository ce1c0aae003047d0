#!/bin/sh
# Times every hostile drawing to PNG and to PDF with a Release build's converter, each run
# alone and pinned; the budget is 30 s and 1 GB each.
#   bench/hostile/run_hostile.sh BUILD_DIR [OUT_DIR]
set -eu
build=$1
out=${2:-/tmp/hostile}
here=$(dirname "$0")
[ -f "$out/minsert.dxf" ] || /usr/bin/python3 "$here/make_hostile.py" "$out"
for f in polyline.dxf hatch.dxf imagedefs.dxf images.dxf fanout.dxf lines.dwf amplify.dwf descriptors.dwf \
         minsert.dxf minserts.dxf emoji.dxf hugetext.dxf paperline.dxf group.dxf; do
  for to in png pdf; do
    echo "== $f -> $to"
    for run in 1 2 3; do
      taskset -c 0 /usr/bin/time -f "%U s user, %S s system, %e s wall, %M KB peak" \
        "$build/bin/zy_export_example" --out "$out/out.$to" "$out/$f" >/dev/null || true
    done
  done
done
