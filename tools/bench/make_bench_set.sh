#!/usr/bin/env bash
# Makes the bench set in OUT: a corpus photo scaled to 1, 6, 12 and 24
# megapixels, each coded by cjpeg at quality 75 and 95 in 4:2:0, 4:2:2, 4:4:4
# and greyscale.
#   make_bench_set.sh CORPUS OUT
set -euo pipefail
corpus=$1 out=$2
mkdir -p "$out"
source_photo="$corpus/generated/cjpeg/sample_4x1_harvesters.jpg"
djpeg -pnm "$source_photo" > "$out/source.ppm"
for size in 1152x864 3000x2000 4240x2832 6000x4000; do
  convert "$out/source.ppm" -resize "$size!" "$out/scaled.ppm"
  for quality in 75 95; do
    for sampling in 2x2 2x1 1x1; do
      cjpeg -quality "$quality" -sample "$sampling" "$out/scaled.ppm" > "$out/${size}_q${quality}_${sampling}.jpg"
    done
    cjpeg -quality "$quality" -grayscale "$out/scaled.ppm" > "$out/${size}_q${quality}_grey.jpg"
  done
done
rm -f "$out/source.ppm" "$out/scaled.ppm"
