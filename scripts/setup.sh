#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages, then the npm packages of the web UI
# and of the MCP client test.
# Safe to run again: installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config git python3 ca-certificates
  nlohmann-json3-dev libfmt-dev libcurl4-openssl-dev libssl-dev uuid-dev libbrotli-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libwebkit2gtk-4.1-dev libgtk-3-dev
  xvfb xauth webkit2gtk-driver openbox xdotool
  nodejs npm
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
# Node and npm may come from outside Debian on a developer's machine: take what is there.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ $p == nodejs || $p == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi

if ((${#missing[@]})); then
  echo "[setup] installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) == 0 ]] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "[setup] Debian packages are in place"
fi

# The web UI's packages, and the real MCP client the tool server's test drives it with.
install_npm() {
  local dir=$1 what=$2
  [[ -f $dir/package.json ]] || return 0
  local stamp=$dir/node_modules/.setup-stamp
  if [[ ! -f $stamp || $dir/package-lock.json -nt $stamp ]]; then
    echo "[setup] installing $what"
    (cd "$dir" && npm ci --no-audit --no-fund)
    touch "$stamp"
  else
    echo "[setup] $what: in place"
  fi
}
install_npm ui "the web UI's npm packages"
install_npm tests/mcp-client "the MCP client test's npm packages"
