#!/usr/bin/env bash
# Installs the Debian packages the build, the tests, the package and the demo
# need, only those that are missing: as root directly, otherwise through sudo.
# Without either it names the packages to install and fails.
#   tools/deps.sh [extra packages...]
set -euo pipefail
pkgs=(cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libcairo2-dev libpango1.0-dev
      libgtest-dev libgmock-dev libbenchmark-dev xvfb xcompmgr xdotool x11-utils imagemagick
      fonts-liberation fonts-wqy-microhei python3 dbus-x11 curl
      librsvg2-bin desktop-file-utils appstream dpkg-dev
      python3-pytest python3-pytest-timeout python3-pytest-xdist python3-xlib openbox xsettingsd
      x11-xserver-utils gettext lintian locales libx11-dev libxdamage-dev libxfixes-dev "$@")
# The locales the tests show the program in (its catalogue's and English).
locales=(zh_CN en_US)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
missing_locales=()
for l in "${locales[@]}"; do
  locale -a 2>/dev/null | grep -qix "$l.utf-\?8" || missing_locales+=("$l")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "These Debian packages are missing: ${missing[*]}" >&2
  echo "Install them as root (apt-get install ${missing[*]}) or give this user sudo rights." >&2
  exit 1
fi
make_locales() {
  local l
  for l in "${missing_locales[@]}"; do
    echo "Making the locale $l.UTF-8"
    "${as_root[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8" || { echo "Could not make the locale $l.UTF-8" >&2; exit 1; }
  done
}
if [ ${#missing[@]} -eq 0 ]; then
  make_locales
  exit 0
fi
echo "Installing: ${missing[*]}"
if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq ||
   ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
       "${missing[@]}" >/dev/null; then
  echo "Could not install: ${missing[*]}" >&2
  echo "Install them as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
make_locales
