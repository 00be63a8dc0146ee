#!/usr/bin/env bash
# Draws the program's icon at every size it ships and packs the Windows icon.
#
# The mark: a rounded square in the page's accent blue with a white "T". Each
# size is drawn on its own, with the letter's bars snapped to whole pixels, so
# that the 16 px image stays sharp instead of being a blurred copy of the big
# one. Only the rounded corners are smoothed: the square is drawn eight times
# larger and shrunk.
#
# Needs ImageMagick's convert and icoutils' icotool. Writes into icons/:
# 32x32.png, 128x128.png, 128x128@2x.png (256 px) and icon.ico (16, 24, 32, 48,
# 64 and 256 px, each stored as PNG).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/icons"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

BACKGROUND='#2f6fdf'
LETTER='#ffffff'

# draw SIZE FILE
draw() {
    local s=$1 file=$2
    local big=$((s * 8))
    local radius=$(((big * 3 + 8) / 16))    # 3/16 of the side
    # Bar thickness: an even number of pixels so the stem sits exactly in the middle.
    local half=$(((s * 7 + 50) / 100))
    [ "$half" -lt 1 ] && half=1
    local t=$((half * 2))
    local margin=$(((s * 22 + 50) / 100))   # crossbar ends, 22% in from each side
    local top=$(((s * 22 + 50) / 100))
    local bottom=$(((s * 80 + 50) / 100))   # stem's lower end
    local stem_left=$(((s - t) / 2))

    convert -size "${big}x${big}" xc:none -fill "$BACKGROUND" \
        -draw "roundrectangle 0,0 $((big - 1)),$((big - 1)) $radius,$radius" \
        -filter box -resize "${s}x${s}" \
        +antialias -fill "$LETTER" \
        -draw "rectangle $margin,$top $((s - margin - 1)),$((top + t - 1))" \
        -draw "rectangle $stem_left,$top $((stem_left + t - 1)),$((bottom - 1))" \
        -define png:color-type=6 "PNG32:$file"
}

for s in 16 24 32 48 64 256; do
    draw "$s" "$work/$s.png"
done
draw 128 "$work/128.png"

mkdir -p "$out"
cp "$work/32.png" "$out/32x32.png"
cp "$work/128.png" "$out/128x128.png"
cp "$work/256.png" "$out/128x128@2x.png"
icotool -c -o "$out/icon.ico" \
    -r "$work/16.png" -r "$work/24.png" -r "$work/32.png" \
    -r "$work/48.png" -r "$work/64.png" -r "$work/256.png"
echo "icons written to $out"
