#!/usr/bin/env bash
# Agent-session benchmark of the window: input latency and frame gaps under four loads of ten
# fake-agent threads, dropped output, screen throughput and memory. Needs a finished build; runs
# under its own virtual display.
# Usage: bench/sessions.sh [--agents N --rate BYTES_PER_S] [--seconds S] [--against PROGRAM]
set -euo pipefail
cd "$(dirname "$0")/.."
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node bench/sessions.mjs "$@"
