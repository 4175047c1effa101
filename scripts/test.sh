#!/usr/bin/env bash
# Sets up, builds and runs every test: native (CTest), web (Vitest), the tool server through the
# standard MCP client, and end to end.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()

# The floors of the native modules: cheap, so it runs before anything is built.
echo "== includes between native modules"
python3 scripts/check-includes.py || failed+=(includes)

scripts/setup.sh || exit 1
scripts/build.sh || exit 1

echo "== native tests"
(cd build && ctest --output-on-failure -j "$(nproc)" --timeout 300) || failed+=(native)

if [[ -f ui/package.json ]]; then
  echo "== web tests"
  (cd ui && npm run --silent lint && npm test --silent) || failed+=(web)
fi

if [[ -f tests/mcp-client/package.json ]]; then
  echo "== tool server through the standard MCP client"
  (cd tests/mcp-client && npm test --silent) || failed+=(mcp-client)
fi

if [[ -x tests/e2e/run.sh ]]; then
  echo "== end-to-end tests"
  tests/e2e/run.sh || failed+=(e2e)
fi

if ((${#failed[@]})); then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all test suites passed"
