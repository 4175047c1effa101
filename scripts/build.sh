#!/usr/bin/env bash
# Builds the web UI (when present) and the native programs into build/.
set -euo pipefail
cd "$(dirname "$0")/.."
build_type=${MQ_BUILD_TYPE:-RelWithDebInfo}
# Configure every time (cheap): a module folder that appeared since the last configure joins then.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" >/dev/null
cmake --build build -j "${MQ_JOBS:-$(nproc)}"
