#!/usr/bin/env bash
# Copies the two bundled fonts and their licences into assets/fonts/:
#  - Bravura (SIL OFL 1.1) from the npm package @vexflow-fonts/bravura,
#  - Material Icons (Apache 2.0) from Debian's fonts-material-design-icons-iconfont.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="$here/../assets/fonts"
mkdir -p "$out"

(cd "$here" && npm install --no-audit --no-fund --silent)
bravura="$here/node_modules/@vexflow-fonts/bravura"
cp "$bravura/bravura.otf" "$out/Bravura.otf"
cp "$bravura/LICENSE.txt" "$out/Bravura-OFL.txt"

material=/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf
if [ ! -f "$material" ]; then
  echo "missing $material (apt-get install fonts-material-design-icons-iconfont)" >&2
  exit 1
fi
cp "$material" "$out/MaterialIcons-Regular.ttf"
{
  echo "Material Icons font (MaterialIcons-Regular.ttf)"
  echo "Copyright 2014-2020 Material Design Authors; 2019-2022 Jossef Harush."
  echo "Taken from Debian's fonts-material-design-icons-iconfont package."
  echo "Licensed under the Apache License, Version 2.0, whose full text follows."
  echo
  cat /usr/share/common-licenses/Apache-2.0
} > "$out/MaterialIcons-Apache-2.0.txt"
echo "fonts copied to $out"
