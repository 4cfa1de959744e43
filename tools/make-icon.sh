#!/usr/bin/env bash
# Draws the program icon (a white padlock on a blue tile) with ImageMagick and writes
# src/res/tesmarin.ico with 256, 64, 48, 32 and 16 pixel images at 32 bits per pixel.
# The 16 pixel image leaves out the keyhole and thickens the shackle so it stays legible.
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

draw() { # size, shackle width (design units), keyhole (1/0)
    local s=$1 shackle=$2 keyhole=$3
    local f
    f=$(awk -v s="$s" 'BEGIN { printf "%.5f", s / 256 }')
    local hole=""
    [ "$keyhole" = 1 ] && hole="fill '#1F3B6E' circle 128,158 128,172 rectangle 121,160 135,192"
    convert -size "${s}x${s}" xc:none \
        -draw "affine $f,0,0,$f,0,0 fill '#1F3B6E' roundrectangle 8,8 247,247 44,44" \
        -draw "affine $f,0,0,$f,0,0 fill white circle 128,96 128,$((96 + 44 + shackle / 2))" \
        -draw "affine $f,0,0,$f,0,0 fill '#1F3B6E' circle 128,96 128,$((96 + 44 - shackle / 2))" \
        -draw "affine $f,0,0,$f,0,0 fill '#1F3B6E' rectangle $((84 + shackle / 2)),96 $((172 - shackle / 2)),116" \
        -draw "affine $f,0,0,$f,0,0 fill white rectangle $((84 - shackle / 2)),96 $((84 + shackle / 2)),126" \
        -draw "affine $f,0,0,$f,0,0 fill white rectangle $((172 - shackle / 2)),96 $((172 + shackle / 2)),126" \
        -draw "affine $f,0,0,$f,0,0 fill white roundrectangle 56,116 200,222 16,16 $hole" \
        "png32:$tmp/$s.png"
}

draw 256 26 1
draw 64 26 1
draw 48 28 1
draw 32 30 1
draw 16 28 0
convert "$tmp/256.png" "$tmp/64.png" "$tmp/48.png" "$tmp/32.png" "$tmp/16.png" src/res/tesmarin.ico
for s in 256 64 48 32 16; do cp "$tmp/$s.png" "${1:-$tmp}/icon-$s.png" 2>/dev/null || true; done
echo "wrote src/res/tesmarin.ico"
