#!/usr/bin/env bash
# End-to-end suite: the real window under a virtual display with a window manager, driven by
# WebKitWebDriver. Expects a finished build (scripts/build.sh). Prints "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in xvfb-run openbox WebKitWebDriver node xdotool; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

export NO_AT_BRIDGE=1
# -a picks a free display number; the screen is larger than the window so maximize shows.
exec timeout --kill-after=10 900 \
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node tests/e2e/main.mjs "$@"
