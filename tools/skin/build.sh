#!/bin/sh
# Renders the launcher skin from the SVG sources in this folder into res/png/<id>.png, and twice as
# fine into res/png/2x/<id>.png for scaled desktops, and checks that every picture has exactly its
# size (twice it for the fine ones) and is 8-bit RGBA. Fails on the first problem.
# Needs rsvg-convert (librsvg2-bin), python3 and the fonts fonts-wqy-microhei and fonts-liberation.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out="$root/res/png"

command -v rsvg-convert >/dev/null || { echo "build.sh: rsvg-convert missing (apt-get install librsvg2-bin)" >&2; exit 1; }
for family in "WenQuanYi Micro Hei" "Liberation Sans" "Liberation Serif"; do
    fc-list "$family" | grep -q . || { echo "build.sh: font '$family' missing" >&2; exit 1; }
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
python3 "$here/strips.py" "$tmp"
mkdir -p "$out" "$out/2x"

# id  width  height  source (relative to this folder, or to the generated folder for strips.py's pieces)
pieces='
128  64  64  icon.svg
130 121 222  @130.svg
132  15  48  @132.svg
133 127 222  @133.svg
134 127 225  @134.svg
135  15  48  @135.svg
136 121 225  @136.svg
143 211 162  overlay-default.svg
149 211 160  overlay-starfall.svg
150 867 556  background.svg
151 193  25  @151.svg
152 193  25  @152.svg
153 193  25  @153.svg
154 193  25  @154.svg
'

echo "$pieces" | while read -r id w h src; do
    [ -n "$id" ] || continue
    case "$src" in
        @*) svg="$tmp/${src#@}" ;;
        *) svg="$here/$src" ;;
    esac
    # Rendered at the size the source declares, so a source of the wrong size fails the check below.
    rsvg-convert --format=png --output="$tmp/$id.png" "$svg"
    rsvg-convert --format=png --zoom=2 --output="$tmp/2x-$id.png" "$svg"
    for picture in "$tmp/$id.png $w $h" "$tmp/2x-$id.png $((w * 2)) $((h * 2))"; do
        # shellcheck disable=SC2086
        python3 - $picture <<'PY'
import struct, sys
path, want_w, want_h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path, "rb") as f:
    head = f.read(26)
if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
    sys.exit(f"{path}: not a PNG")
w, h = struct.unpack(">II", head[16:24])
depth, colour = head[24], head[25]
if (w, h) != (want_w, want_h):
    sys.exit(f"{path}: size {w}x{h}, expected {want_w}x{want_h}")
if depth != 8 or colour != 6:
    sys.exit(f"{path}: bit depth {depth}, colour type {colour}, expected 8-bit RGBA")
PY
    done
    cp "$tmp/$id.png" "$out/$id.png"
    cp "$tmp/2x-$id.png" "$out/2x/$id.png"
    echo "res/png/$id.png  ${w}x${h}  res/png/2x/$id.png  $((w * 2))x$((h * 2))"
done
