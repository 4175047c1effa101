#!/usr/bin/env bash
# Sets up, builds and starts the desktop program (needs a display).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
exec build/src/app/morvaquentis "$@"
