#!/usr/bin/env bash
# Builds the Debian package as a packager would and checks it, then runs the
# installed program once:
#  - a build folder of its own (default build-pkg) without the tests
#    (BUILD_TESTING=OFF, so GoogleTest is not needed), with Debian's hardening
#    flags (dpkg-buildflags, hardening=+all), `cpack -G DEB`;
#  - lintian: any error or warning fails the script;
#  - the package's control fields and its file listing (dpkg-deb);
#  - the package unpacked into a throw-away root (dpkg -x): the menu entry
#    passes desktop-file-validate, the AppStream file appstreamcli validate;
#  - every dependency it declares is installed on this machine (dpkg-query);
#  - the installed program finds its catalogue under the prefix: --help in
#    Chinese with LANG=zh_CN.UTF-8, in English with LANG=en_US.UTF-8;
#  - the installed program on Xvfb with a compositor against the demo site,
#    served on a free port that the program is pointed at (LUMO_DEMO_PORT):
#    it writes its desktop shortcut and shows the launcher (screenshot under
#    build/screens/, checked not blank).
# Any failed step fails the script.
#   tools/package.sh [package-build-dir]
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pkgbuild=${1:-$here/build-pkg}
screens=$here/build/screens
work=$(mktemp -d /tmp/lumo-package.XXXXXX)
source "$here/tools/xsession.sh"

fail() { echo "package: $*" >&2; status=1; }
status=0
cleanup() {
  [ -n "${client:-}" ] && kill "$client" 2>/dev/null && wait "$client" 2>/dev/null
  stop_site
  stop_xsession
  rm -rf "$work"
}
trap cleanup EXIT

echo "== building the package in $pkgbuild"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The prefix of the package (/usr), as a Debian build gives it: the library
# folder is then the multiarch one, where the web engine module's private
# folder belongs.
cmake -S "$here" -B "$pkgbuild" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DLUMO_BUILD_BENCH=OFF \
      -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
      -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
      >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; echo "package: failed: configure"; exit 1; }
cmake --build "$pkgbuild" -j"$(nproc 2>/dev/null || echo 2)" >"$work/build.log" 2>&1 ||
  { tail -30 "$work/build.log"; echo "package: failed: build"; exit 1; }
rm -rf "$pkgbuild/package"
(cd "$pkgbuild" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; echo "package: failed: cpack"; exit 1; }
debs=("$pkgbuild"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package: failed: cpack made no single .deb: ${debs[*]}"; exit 1; }
deb=${debs[0]}
echo "package: $deb ($(du -h "$deb" | cut -f1))"

echo "== lintian"
# Root runs it too (a build machine's usual user); its note about that is not
# about the package.
lintian -I "$deb" 2>&1 | grep -v '^running with root privileges' | tee "$work/lintian.log"
grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian reports errors or warnings"

echo "== control fields"
dpkg-deb -f "$deb" Package Version Architecture Section Depends Recommends Installed-Size || fail "dpkg-deb -f failed"
name=$(dpkg-deb -f "$deb" Package)
depends=$(dpkg-deb -f "$deb" Depends)
recommends=$(dpkg-deb -f "$deb" Recommends)
[ -n "$depends" ] || fail "the package declares no dependencies"
for lib in libgtk-3-0 libwebkit2gtk-4.1-0 libc6; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done
[[ $recommends == *fonts-wqy-microhei* ]] || fail "Recommends lacks a CJK font: $recommends"
[[ $recommends == *xcompmgr* ]] || fail "Recommends lacks a compositor: $recommends"

echo "== contents"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -v '/$' | tee "$work/listing"
app_id=$(sed -n 's|^\./usr/share/applications/\(.*\)\.desktop$|\1|p' "$work/listing")
[ -n "$app_id" ] || fail "no menu entry in usr/share/applications"
expected=("./usr/bin/$name" "./usr/share/applications/$app_id.desktop" "./usr/share/metainfo/$app_id.metainfo.xml"
          "./usr/share/icons/hicolor/scalable/apps/$app_id.svg" "./usr/share/doc/$name/copyright"
          "./usr/share/doc/$name/changelog.gz" "./usr/share/man/man1/$name.1.gz"
          "./usr/share/locale/zh_CN/LC_MESSAGES/$name.mo"
          "./usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/$name/web-engine.so")
for size in 16 24 32 48 64 128 256; do expected+=("./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"); done
for f in "${expected[@]}"; do grep -qxF "$f" "$work/listing" || fail "the package lacks $f"; done

echo "== unpacked into a throw-away root"
root=$work/root
dpkg -x "$deb" "$root" || fail "dpkg -x failed"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" && echo "desktop-file-validate: no complaint" ||
  fail "desktop-file-validate rejects the menu entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
  fail "appstreamcli rejects the AppStream file"
for size in 16 48 256; do
  got=$(identify -format '%wx%h' "$root/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png" 2>/dev/null)
  [ "$got" = "${size}x$size" ] || fail "the ${size}x$size icon is $got"
done

echo "== the installed program speaks the player's language"
for case in "zh_CN.UTF-8:用法：" "en_US.UTF-8:Usage: "; do
  IFS=: read -r lang start <<<"$case"
  out=$(env -u DISPLAY LANG="$lang" LANGUAGE= LC_ALL= LC_MESSAGES= HOME="$work" "$root/usr/bin/$name" --help | head -1)
  echo "LANG=$lang: $out"
  [[ $out == "$start"* ]] || fail "LANG=$lang: the installed program's --help starts \"$out\""
done

echo "== dependencies on this machine"
# Each comma-separated item is satisfied when one of its alternatives is
# installed in a version that meets its relation.
satisfied() {  # "pkg (op version)"
  local pkg op ver have
  read -r pkg op ver <<<"$(echo "$1" | sed 's/[()]/ /g')"
  have=$(dpkg-query -W -f='${Status} ${Version}' "$pkg" 2>/dev/null) || return 1
  [[ $have == "install ok installed "* ]] || return 1
  [ -z "$op" ] && return 0
  dpkg --compare-versions "${have##* }" "$op" "$ver"
}
IFS=',' read -ra items <<<"$depends"
for item in "${items[@]}"; do
  ok=0
  IFS='|' read -ra alts <<<"$item"
  for alt in "${alts[@]}"; do satisfied "$(echo $alt)" && { ok=1; break; }; done
  [ $ok = 1 ] && echo "satisfied: $(echo $item)" || fail "not installed here: $(echo $item)"
done

echo "== the installed program on Xvfb"
private_home "$work/home"
mkdir -p "$screens"
start_xsession || { echo "package: failed: could not start a display"; exit 1; }
start_site "$work" || { echo "package: failed: the demo site could not start"; exit 1; }
program=$root/usr/bin/$name
"$program" --version || fail "$program --version failed"
LUMO_DEMO_PORT=$SITE_PORT "$program" >"$work/client.log" 2>&1 &
client=$!
wait_event login-loaded 20 || fail "the installed program's login page never loaded"
sleep 1.6
shot=$screens/installed-launcher.png
if import -window root "$shot"; then
  echo "screenshot: $shot"
  # A blank screen has one colour; the launcher's artwork and page have many.
  colours=$(convert "$shot" -format '%k' info: 2>/dev/null)
  echo "colours in the screenshot: $colours"
  [ "${colours:-0}" -gt 1000 ] || fail "the screenshot is blank or nearly so ($colours colours)"
else
  fail "the screenshot could not be taken"
fi
entry=$HOME/Desktop/$name.desktop
if [ -f "$entry" ]; then
  echo "shortcut $entry:"
  cat "$entry"
  for key in "Name=$(grep -m1 '^Name=' "$root/usr/share/applications/$app_id.desktop" | cut -d= -f2-)" \
             "Icon=$app_id" "StartupWMClass=$app_id" "TryExec=$program" "Exec=\"$program\""; do
    grep -qxF "$key" "$entry" || fail "the shortcut lacks $key"
  done
else
  fail "the installed program wrote no shortcut $entry"
fi
kill -0 "$client" 2>/dev/null || fail "the installed program ended by itself: $(cat "$work/client.log")"
[ $status -eq 0 ] && echo "package: done" || echo "package: failed"
exit $status
