#!/usr/bin/env bash
# Idle benchmark of the window: the CPU of the program's whole process tree in each state a user
# can leave it in for minutes, against a budget of 5 % of one core each; exits non-zero when a
# state is over budget or could not be reached. Needs a finished build; runs under its own virtual
# display with OpenGL emulated in software, as the end-to-end suite does. Slow (about a minute per
# state), so not part of CI.
# Usage: bench/idle.sh [--quiet S] [--measure S] [--states start,thread,field,working,role,model,pending,dark]
#                      [--screenshots DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
export NO_AT_BRIDGE=1
exec xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" node bench/idle.mjs "$@"
