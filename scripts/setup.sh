#!/usr/bin/env bash
# Installs every Debian package the project needs (only those missing) and builds it.
# Usage: scripts/setup.sh [--sanitize | --thread-sanitize | --packages-only]
#   (build dir: build/, build-asan/ with --sanitize, build-tsan/ with --thread-sanitize, which
#   builds only the threaded tests' targets; --packages-only installs and stops)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  g++ cmake make pkg-config
  qt6-base-dev libgl-dev libglu1-mesa-dev libegl-dev libegl-mesa0 libgl1-mesa-dri
  libopenmesh-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libcgal-demo libpng-dev clang-format libeigen3-dev libcgal-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev
  pybind11-dev python3-dev python3-numpy python3-distributed python3-pytest
  libtinygltf-dev chromium
)
# Node.js and npm for the morph page's packages: the machine's own when it has them.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi

[ "${1:-}" = "--packages-only" ] && exit 0

build="$here/build"
# The release build makes the Python module (its packages are in the list above): asked for by
# name, so that a piece that cannot be found stops the build instead of leaving the module and
# its tests out unnoticed.
flags=(-DCMAKE_BUILD_TYPE=Release -DAGIM_BUILD_PYTHON=ON)
targets=()
if [ -z "${1:-}" ]; then
  # The morph page's npm packages (three.js, its bundler, Khronos' glTF validator) at the
  # versions src/gltf/page/package.json pins, into build/web; again only when those change.
  web="$build/web"
  mkdir -p "$web"
  if ! cmp -s "$here/src/gltf/page/package.json" "$web/package.json" || [ ! -d "$web/node_modules" ]; then
    echo "setup: installing the morph page's npm packages into $web"
    cp "$here/src/gltf/page/package.json" "$web/package.json.new"
    rm -rf "$web/node_modules"
    mv "$web/package.json.new" "$web/package.json"
    if ! (cd "$web" && npm install --no-audit --no-fund --no-package-lock --loglevel=error >/dev/null); then
      rm -f "$web/package.json"  # so that the next run tries again
      echo "setup: npm could not install the morph page's packages" >&2
      exit 1
    fi
  fi
fi
# The sanitised builds optimise lightly and keep line tables only (-O1 -g1): reports still
# name the file and line of every frame, and the tree compiles in about half the time of -O2
# with full debug information, while the tests run as fast.
sanitized_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG"
                 -DAGIM_BUILD_BENCH=OFF)
if [ "${1:-}" = "--sanitize" ]; then
  build="$here/build-asan"
  # The portable float reading: the release build takes the SSSE3 one where the machine has it.
  flags=("${sanitized_flags[@]}" -DAGIM_SANITIZE=ON -DAGIM_SSSE3=OFF)
elif [ "${1:-}" = "--thread-sanitize" ]; then
  build="$here/build-tsan"
  # ThreadSanitizer: the tests that run threads (the loader, the sequencer, the windows that
  # load in the background), without the tools, which also keeps that configuration building.
  flags=("${sanitized_flags[@]}" -DAGIM_SANITIZE=thread -DAGIM_BUILD_TOOLS=OFF -DAGIM_SSSE3=OFF)
  targets=(--target morph_tests playback_test form1_test)
fi
cmake -S "$here" -B "$build" "${flags[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" "${targets[@]}"
