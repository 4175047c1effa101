#!/usr/bin/env bash
# Start-up benchmark of the window: time from process start to the first answered command, and
# idle memory (PSS of the whole process tree) once the page has loaded. Needs a finished build;
# runs under its own virtual display. Usage: bench/startup.sh [runs] [other program to alternate with]
set -euo pipefail
cd "$(dirname "$0")/.."
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node bench/startup.mjs "$@"
