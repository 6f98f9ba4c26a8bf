#!/usr/bin/env bash
# The render tool over files of the corpus's catalog, one run a file, JOBS at
# a time, in a sanitizer build: a run that reports anything on its way
# (AddressSanitizer, UndefinedBehaviorSanitizer, ThreadSanitizer, a leak) or
# ends with a status other than 0 fails the test, and is shown with its
# report. SELECTION is all (the default: every file) or varied (a few dozen
# files, a few of each kind the decoder treats apart). THREADS, where given,
# is the render tool's -t: every file, however small, is decoded on that
# many threads.
#   render_corpus.sh RENDER CORPUS JOBS [all|varied] [THREADS]
set -euo pipefail
render=$(readlink -f "$1") corpus=$2 jobs=$3 selection=${4:-all}
threads_option=${5:+-t $5}

# FILE (relative to the corpus): silent when its run is clean.
render_one() {
  local report status=0
  report=$("$render" $threads_option "$1" -o /dev/null 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'runtime error|Sanitizer' <<<"$report"; then
    printf '%s: status %d\n%s\n\n' "$1" "$status" "$(head -n 30 <<<"$report")"
    return 1
  fi
}
export -f render_one
export render threads_option

# Huffman-coded files that djpeg reads (cleanly or with a warning), in
# catalog order: each is taken while one of its kinds has room. Three files
# each for progressive, extended, restart intervals, grey, CMYK or YCCK and
# damaged data, one for each sampling and each EXIF orientation that turns
# the picture, all of at most 2 megapixels; and three of 2 to 16 megapixels,
# where a picture is large enough to be painted in many bands.
varied_files() {
  awk -F'\t' '
    NR == 1 { for (i = 1; i <= NF; i++) column[$i] = i; next }
    function value(name) { return $column[name] }
    value("process") !~ /huffman$/ || value("djpeg") == "error" { next }
    {
      n = 0
      pixels = value("width") * value("height")
      if (pixels > 16000000) next
      if (pixels > 2000000) kinds[++n] = "large"
      else {
        if (value("process") ~ /^progressive/) kinds[++n] = "progressive"
        else if (value("process") ~ /^extended/) kinds[++n] = "extended"
        if (value("restart_interval") > 0) kinds[++n] = "restart"
        kinds[++n] = "sampling " value("sampling")
        if (value("colour") == "gray") kinds[++n] = "grey"
        if (value("colour") == "CMYK" || value("colour") == "YCCK") kinds[++n] = "cmyk"
        if (value("exif_orientation") ~ /^[2-8]$/) kinds[++n] = "orientation " value("exif_orientation")
        if (value("djpeg") == "warning") kinds[++n] = "damaged"
      }
      room = 0
      for (k = 1; k <= n; k++) if (taken[kinds[k]] < (kinds[k] ~ / / ? 1 : 3)) room = 1
      if (!room) next
      for (k = 1; k <= n; k++) taken[kinds[k]]++
      print value("path")
    }
  ' catalog.tsv
}

cd "$corpus"
case "$selection" in
  all) files=$(tail -n +2 catalog.tsv | cut -f1) ;;
  varied) files=$(varied_files) ;;
  *) echo "render_corpus.sh: no selection $selection (all or varied)" >&2; exit 2 ;;
esac
count=$(wc -l <<<"$files")
if xargs -d '\n' -P "$jobs" -n 1 bash -c 'render_one "$0"' <<<"$files"; then
  echo "$count files rendered, no report"
else
  echo "some of the $count files gave a report (above)"
  exit 1
fi
