#!/usr/bin/env bash
# Builds the web UI (when present) and the native programs into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${MQ_BUILD_TYPE:-RelWithDebInfo}
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type"
fi
cmake --build build -j "$(nproc)"
