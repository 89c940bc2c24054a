#!/usr/bin/env bash
# The main job: builds, generates the sample sequence into samples/, then shows it morphing
# crack-free and adaptive (levels chosen for the view, the blend done where it is drawn) in the
# viewer when a display is available, or renders it headless the same way to PNG files in out/
# (with the morph as glTF and a page that plays it in a browser beside them).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
bin="$here/build"

"$bin/tools/agim-gen/agim-gen" --out "$here/samples"
files=("$here"/samples/*.agim)

if [ -n "${DISPLAY:-}" ] && [ -x "$bin/src/app/agim-viewer" ]; then
  exec "$bin/src/app/agim-viewer" --play --adaptive "${files[@]}"
elif [ -x "$bin/tools/agim-render/agim-render" ]; then
  # One whole cycle through the sequence (17 frames a stage, kStageSteps in
  # src/model/SystemConstants.h), turning on the turntable.
  frames=$((17 * ${#files[@]}))
  "$bin/tools/agim-render/agim-render" --out "$here/out" --size 480x360 --frames "$frames" \
    --turntable --adaptive "${files[@]}" > "$here/out.log"
  # The same morph for the web: one glTF file and a page that plays it in any browser.
  "$bin/tools/agim-render/agim-render" --gltf "$here/out/morph.glb" --html "$here/out/morph.html" \
    --turntable "${files[@]}" >> "$here/out.log"
  echo "run: no display; rendered $frames frames of the morph to $here/out, and the morph as" \
    "out/morph.glb with a page that plays it, out/morph.html (console lines in out.log)"
else
  "$bin/tools/agim-gen/agim-gen" --summary "${files[@]}"
fi
