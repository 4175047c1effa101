#!/usr/bin/env bash
# Agent-session benchmark of the window: dropped output, input latency, screen throughput and
# memory with ten threads of the fake agent. Needs a finished build; runs under its own virtual
# display. Usage: bench/sessions.sh
set -euo pipefail
cd "$(dirname "$0")/.."
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node bench/sessions.mjs "$@"
