#!/usr/bin/env bash
# Peak memory of the paths users run, against the size of the files they open: agim-render in
# each drawing mode, one model and a morph, as a user types it. Each run is its own process;
# the peak is its largest resident size (GNU time's %M), the driver's own memory included.
#
#   bash bench/render_memory.sh [BUILD_DIR] [WORK_DIR]
#
# BUILD_DIR defaults to build/, WORK_DIR (for the generated models and frames) to a temporary
# folder removed at the end. The models: six patches stored at level 10 (one a cube face,
# about 100 MB of text), and a morph of two models of 96 patches stored at level 7.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
work="${2:-}"
if [[ -z "$work" ]]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
fi
gen="$build/tools/agim-gen/agim-gen"
render="$build/tools/agim-render/agim-render"
for tool in "$gen" "$render"; do
  [[ -x "$tool" ]] || { echo "render_memory: $tool is missing (build first)" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "render_memory: needs GNU time (/usr/bin/time)" >&2; exit 1; }

mkdir -p "$work/one" "$work/two"
[[ -f "$work/one/01-bumpy-sphere.agim" ]] ||
  "$gen" --out "$work/one" --patches 1 --storage-level 10 --shapes bumpy-sphere > /dev/null
[[ -f "$work/two/02-twisted.agim" ]] ||
  "$gen" --out "$work/two" --patches 4 --storage-level 7 --level-spread 0 --shapes bumpy-sphere,twisted > /dev/null

# peak CASE OPTIONS... -- FILES...: prints the peak against the files' total size.
peak() {
  local name="$1"
  shift
  local opts=()
  while [[ "$1" != "--" ]]; do
    opts+=("$1")
    shift
  done
  shift
  local bytes=0 f
  for f in "$@"; do bytes=$((bytes + $(stat -c %s "$f"))); done
  local kb
  kb=$(/usr/bin/time -f "%M" "$render" --out "$work/frames" --size 320x240 "${opts[@]}" "$@" 2>&1 > /dev/null | tail -1)
  awk -v n="$name" -v kb="$kb" -v b="$bytes" \
    'BEGIN { printf "%-44s peak %7.1f MB  files %7.1f MB  %5.2fx\n", n, kb / 1024, b / 1048576, kb * 1024 / b }'
}

one=("$work/one/01-bumpy-sphere.agim")
two=("$work/two/"*.agim)
peak "one model, quads" -- "${one[@]}"
peak "one model, --crack-free" --crack-free -- "${one[@]}"
peak "one model, --adaptive" --adaptive -- "${one[@]}"
peak "one model, --wireframe --colour level" --wireframe --colour level -- "${one[@]}"
peak "morph of two, quads, 20 frames" --frames 20 -- "${two[@]}"
peak "morph of two, --crack-free, 20 frames" --crack-free --frames 20 -- "${two[@]}"
peak "morph of two, --adaptive, 20 frames" --adaptive --frames 20 -- "${two[@]}"
