#!/usr/bin/env bash
# Fails when a source folder includes a folder above it. Layers, lowest first:
#   geometry, model < zipper < surface < render < morph < gltf < app;  shapes uses only model and geometry.
# Qt may be included only under src/app.
set -euo pipefail
cd "$(dirname "$0")/.."
declare -A rank=([geometry]=0 [model]=0 [zipper]=1 [surface]=2 [render]=3 [morph]=4 [gltf]=5 [app]=6)
bad=0
while IFS= read -r f; do
  from=$(echo "$f" | cut -d/ -f2)
  while IFS= read -r to; do
    [ -n "$to" ] || continue
    if [ "$from" = shapes ]; then
      [[ $to = shapes || $to = model || $to = geometry ]] && continue
    elif [ -n "${rank[$to]:-}" ] && [ -n "${rank[$from]:-}" ] && [ "${rank[$to]}" -le "${rank[$from]}" ]; then
      continue
    fi
    echo "check-layers: $f includes $to/ (a folder above it)" >&2
    bad=1
  done < <(sed -nE 's/^\s*#\s*include\s*"([a-z_-]+)\/[^"]+".*/\1/p' "$f" | sort -u)
done < <(git ls-files 'src/*.h' 'src/*.cpp')
if git grep -lE '^\s*#\s*include\s*<Q' -- 'src/*.h' 'src/*.cpp' ':!src/app' | grep .; then
  echo "check-layers: Qt included outside src/app (above)" >&2
  bad=1
fi
[ "$bad" = 0 ] && echo "check-layers: every include in src/ runs downward"
exit "$bad"
