#!/usr/bin/env bash
# Installs the Debian packages Callhound builds and tests with, when missing.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config libncurses-dev libsndfile1-dev libasound2-dev
      libhamlib-dev libhamlib-utils libmosquitto-dev mosquitto mosquitto-clients nlohmann-json3-dev libliquid-dev libgtest-dev libgmock-dev libbenchmark-dev tmux clang clang-format)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then exit 0; fi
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
