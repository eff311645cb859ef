#!/usr/bin/env bash
# Installs the Debian packages Callhound builds and tests with, when missing.
# "setup.sh demo" installs only what building the program and its demo needs.
set -euo pipefail
demo_pkgs=(build-essential cmake ninja-build pkg-config libncurses-dev libliquid-dev libfftw3-dev
           libcpp-httplib-dev nlohmann-json3-dev)
pkgs=(build-essential cmake ninja-build pkg-config libncurses-dev libsndfile1-dev libasound2-dev
      libhamlib-dev libhamlib-utils librtlsdr-dev rtl-sdr libsoapysdr-dev soapysdr-tools
      libliquid-dev libfftw3-dev libgtest-dev libgmock-dev libbenchmark-dev tmux clang clang-format
      libcpp-httplib-dev nlohmann-json3-dev nodejs chromium
      libmosquitto-dev mosquitto mosquitto-clients strace libcurl4-openssl-dev
      libmp3lame-dev icecast2 libavcodec-dev libavformat-dev libavutil-dev libswresample-dev ffmpeg
      python3-prometheus-client)
demo=0
if [ "${1:-}" = demo ]; then demo=1; pkgs=("${demo_pkgs[@]}"); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Debian's nodejs comes without npm; the one on these machines brings its own.
[ "$demo" = 1 ] || command -v npm >/dev/null 2>&1 ||
  dpkg-query -W -f='${Status}' npm 2>/dev/null | grep -q "install ok installed" || missing+=(npm)
# The browser test's driver, from the npm registry, pinned by tests/web/package-lock.json.
web_modules() {
  [ "$demo" = 1 ] && return 0
  [ -d tests/web/node_modules/playwright-core ] && return 0
  echo "Installing the browser test's playwright-core (npm ci in tests/web)"
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
}
cd "$(dirname "$0")/.."
if [ ${#missing[@]} -eq 0 ]; then web_modules; exit 0; fi
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then SUDO=sudo; else
    echo "Callhound needs these Debian packages: ${missing[*]}" >&2
    echo "Install them as root: apt-get install ${missing[*]}" >&2
    exit 1
  fi
else SUDO=; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
web_modules
