#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, only
# those that are missing. Usage: tools/deps.sh [extra packages...]
set -euo pipefail
pkgs=(cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libcairo2-dev libpango1.0-dev
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xcompmgr xdotool x11-utils imagemagick
      fonts-liberation fonts-wqy-microhei python3 dbus-x11 curl "$@")
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
