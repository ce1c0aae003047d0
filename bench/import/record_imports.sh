#!/bin/sh
# Records what the import makes of the DWG samples, LibreCAD's DXF library parts and small
# ezdxf-made drawings of texts and dimensions, one file of import_record's output per input,
# into OUT. Two builds' folders are then compared with `diff -r`.
#
# Usage: record_imports.sh BUILD_DIR OUT [SAMPLES_DIR]
set -eu
build=$1
out=$2
samples=${3:-/work/shared/samples/dwg}
here=$(cd "$(dirname "$0")" && pwd)
# Texts are laid out in the build's fallback shape fonts; without them every text records an
# empty box and no drawing calls.
if [ -z "${ZY_FONTS_DIR:-}" ] && [ ! -f "$build/share/kadrel/fonts/txt.shx" ]; then
  echo "record_imports.sh: no fonts in $build/share/kadrel/fonts (build the kadrel_fonts target)" >&2
  exit 1
fi
mkdir -p "$out/kinds"
for k in mtext dimension filleddim leader; do
  [ -f "$out/kinds/kind_$k.dxf" ] ||
    /usr/bin/python3 "$here/../../tools/make_ezdxf_drawing.py" --kind $k 300 "$out/kinds/kind_$k.dxf"
done
{
  find "$samples" -name '*.dwg' | sort
  find /usr/share/librecad/library -name '*.dxf' 2>/dev/null | sort | head -n 150
  ls "$out"/kinds/*.dxf
} | while read -r f; do
  name=$(echo "$f" | sed "s|^$out/||" | tr '/' '_')
  # The made drawings are named without OUT, so that two folders compare equal.
  QT_QPA_PLATFORM=offscreen "$build/bin/import_record" "$f" 2>&1 | sed "1s|^file $out/|file |" > "$out/$name.txt" || true
done
