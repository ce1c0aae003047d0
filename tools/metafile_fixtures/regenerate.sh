#!/bin/sh
# Regenerates the outside-tool metafile fixtures from drawing.svg with Inkscape.
# Dev-time only: the committed .emf/.wmf files are what the tests read.
# Needs: inkscape, fonts-dejavu-core, fonts-wqy-zenhei.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../tests/platform/gdi/fixtures"
mkdir -p "$out"
# A throw-away profile that keeps text as text records instead of outlines.
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
cat >"$profile/preferences.xml" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<inkscape xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd" version="1">
  <group id="extensions"
         org.inkscape.output.emf.textToPath="false"
         org.inkscape.output.wmf.textToPath="false" />
</inkscape>
XML
for kind in emf wmf; do
  INKSCAPE_PROFILE_DIR="$profile" inkscape "$here/drawing.svg" \
    --export-type="$kind" --export-filename="$out/inkscape_drawing.$kind" 2>/dev/null
done
ls -l "$out"
