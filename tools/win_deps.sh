#!/usr/bin/env bash
# Installs what the Windows build and its tests under Wine need, only what is
# missing: the mingw-w64 cross compiler (posix threads), Wine and its fonts.
# Usage: tools/win_deps.sh
set -euo pipefail
pkgs=(g++-mingw-w64-x86-64-posix wine64 wine fonts-wine fonts-liberation fonts-wqy-microhei
      googletest xvfb xcompmgr imagemagick)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
