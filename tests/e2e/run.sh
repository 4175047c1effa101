#!/usr/bin/env bash
# End-to-end suite: the real window under a virtual display with a window manager, driven by
# WebKitWebDriver. Expects a finished build (scripts/build.sh). Prints "N passed, N failed".
set -euo pipefail
cd "$(dirname "$0")/../.."

for tool in xvfb-run openbox WebKitWebDriver node xdotool; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/setup.sh installs it)"; exit 1; }
done

# The suite takes about 8 minutes on an idle eight-core machine and 15–20 at a load of 50; the
# limit leaves room for a loaded or two-core machine and still ends well inside a CI job's time.
limit=2400
running=$(mktemp)
trap 'rm -f "$running"' EXIT
export NO_AT_BRIDGE=1 MQ_E2E_RUNNING=$running
# WebKit paints with Skia on the CPU here. Under the virtual display its GPU painting runs on Mesa's
# software GL, whose painting thread now and then crashed the web process (a SkiaGPUWorker segfault
# in swrast_dri.so in the kernel log), failing every later check of that window. Layout, events and
# WebGL are the same either way.
export WEBKIT_SKIA_ENABLE_CPU_RENDERING=1
# -a picks a free display number; the screen is larger than the window so maximize shows.
run_window() {
  local status=0
  : >"$running"
  timeout --kill-after=10 "$limit" \
    xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node tests/e2e/main.mjs "$@" || status=$?
  if ((status == 124 || status == 137)); then
    if [[ -s $running ]]; then during=$(cat "$running"); else during='the start-up, before any check'; fi
    echo "e2e: stopped after its limit of ${limit} s while running: ${during}"
  fi
  return "$status"
}

if (($#)); then
  run_window "$@"
  exit
fi
# The main run, then the groups that want a window of their own (main.mjs names them too).
status=0
run_window || status=$?
for group in 'panels in view' 'terminal rows'; do
  echo "== e2e in a window of its own: $group"
  run_window "$group" || status=$?
done
exit "$status"
