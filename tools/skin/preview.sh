#!/bin/sh
# Composes the launcher as it appears on the desktop (867x606 canvas, background 50 px down,
# crest at 280,0, first band of each button, loading frame 1) over a checkerboard, into
# build-skin-preview.png at the top of the project. For looking only; not part of the build.
# Usage: preview.sh [crest id, 149 by default] [loading frame id, 151 by default]
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
png="$root/res/png"
crest=${1:-149}
frame=${2:-151}
case "$crest$frame" in *[!0-9]*) echo "preview.sh: ids are numbers" >&2; exit 1 ;; esac

convert -size 867x606 pattern:checkerboard -fill '#40404080' -colorize 60 \
    \( "$png/150.png" \) -geometry +0+50 -composite \
    \( "$png/$crest.png" \) -geometry +280+0 -composite \
    \( "$png/133.png" -crop 127x74+0+0 +repage \) -geometry +40+96 -composite \
    \( "$png/130.png" -crop 121x74+0+0 +repage \) -geometry +160+96 -composite \
    \( "$png/136.png" -crop 121x75+0+0 +repage \) -geometry +490+96 -composite \
    \( "$png/134.png" -crop 127x75+0+0 +repage \) -geometry +610+96 -composite \
    \( "$png/132.png" -crop 15x16+0+0 +repage \) -geometry +760+80 -composite \
    \( "$png/135.png" -crop 15x16+0+0 +repage \) -geometry +760+100 -composite \
    \( "$png/$frame.png" \) -geometry +300+350 -composite \
    "$root/build-skin-preview.png"
echo "$root/build-skin-preview.png"
