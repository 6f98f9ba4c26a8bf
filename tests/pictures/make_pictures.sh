#!/usr/bin/env bash
# Makes the suite's own JPEG files in OUT: the synthetic picture at each size
# below (from MAKE_PICTURE), coded by cjpeg with the options beside it. The
# viewer and decoder tests, the exactness guard, the memory checks and the
# fuzz run without the shared corpus read them.
#   make_pictures.sh MAKE_PICTURE OUT
set -euo pipefail
make_picture=$1 out=$2
command -v cjpeg >/dev/null || { echo "cjpeg is missing (tools/setup.sh test installs it)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# 301 x 203 leaves partial units at the right and bottom edges in every
# layout; 227 x 149 and 776 x 909 are the viewer tests' (10 and 57 bands of
# 16 rows), 800 x 600 its end-to-end test's.
while read -r name width height options; do
  source="$work/${width}x$height.ppm"
  [ -f "$source" ] || "$make_picture" "$width" "$height" "$source"
  # shellcheck disable=SC2086 # options is a list of words
  cjpeg $options -outfile "$out/$name" "$source"
done <<'LIST'
grey_q90.jpg                 301 203 -grayscale -quality 90
444_q95.jpg                  301 203 -sample 1x1 -quality 95
422_q75.jpg                  301 203 -sample 2x1 -quality 75
420_q50.jpg                  301 203 -sample 2x2 -quality 50
440_q75.jpg                  301 203 -sample 1x2 -quality 75
411_q30.jpg                  301 203 -sample 4x1 -quality 30
420_q10_baseline.jpg         301 203 -sample 2x2 -quality 10 -baseline
rgb_q85.jpg                  301 203 -rgb -quality 85
420_optimized.jpg            301 203 -sample 2x2 -optimize
progressive_grey.jpg         301 203 -grayscale -progressive
progressive_444.jpg          301 203 -sample 1x1 -progressive
progressive_420.jpg          301 203 -sample 2x2 -progressive
restart_rows_422.jpg         301 203 -sample 2x1 -restart 1
restart_5_units_420.jpg      301 203 -sample 2x2 -restart 5B
restart_progressive_420.jpg  301 203 -sample 2x2 -progressive -restart 2
arithmetic_420.jpg           301 203 -sample 2x2 -arithmetic
one_pixel_420.jpg            1   1   -sample 2x2
viewer_227x149.jpg           227 149 -sample 2x2 -quality 75
viewer_776x909.jpg           776 909 -sample 2x2 -quality 75
viewer_800x600.jpg           800 600 -sample 2x2 -quality 50
LIST
