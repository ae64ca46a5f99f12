#!/usr/bin/env bash
# Installs the build's Debian packages when any is missing.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libsdl1.2-dev libsdl-mixer1.2-dev libpng-dev zlib1g-dev liblzo2-dev libsndfile1-dev libsoxr-dev
          libosmesa6-dev   # only the rasterizer benchmark uses it
          mold)            # test.sh links with it
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
