#!/usr/bin/env bash
# Checks every tracked C++ file (*.cpp, *.h) against the committed .clang-format and fails with
# the list of files that drifted. Fix them with `clang-format -i FILE...`.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

if ! command -v clang-format >/dev/null; then
  echo "format-check: clang-format is not installed (bash scripts/setup.sh --packages-only)" >&2
  exit 1
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find src tests tools bench python -name '*.cpp' -o -name '*.h' | sort)
fi

drifted=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || drifted+=("$f")
done
if [ ${#drifted[@]} -gt 0 ]; then
  echo "format-check: ${#drifted[@]} file(s) differ from .clang-format:" >&2
  printf '  %s\n' "${drifted[@]}" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files match .clang-format"
