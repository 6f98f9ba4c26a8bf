#!/usr/bin/env bash
# Says how many tests the CTest runs skipped for want of the shared corpus,
# and which, from the JUnit files the runs wrote (ctest --output-junit).
#   corpus_skips.sh JUNIT...
set -euo pipefail

# The names of the tests in one JUnit file that did not run and said they
# need the corpus (needs_corpus.sh and SKIP_WITHOUT_CORPUS say it alike).
skipped_for_corpus() {
  awk '
    /<testcase / {
      match($0, /name="[^"]*"/)
      name = substr($0, RSTART + 6, RLENGTH - 7)
      notrun = index($0, "status=\"notrun\"") > 0
      wants = 0
    }
    /needs the shared corpus/ { wants = notrun }
    /<\/testcase>/ { if (wants) print name; wants = 0 }
  ' "$1" | sed -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'
}

names=$(mktemp)
trap 'rm -f "$names"' EXIT
total=0 counts=""
for junit in "$@"; do
  count=0
  while IFS= read -r name; do
    echo "$name" >>"$names"
    count=$((count + 1))
  done < <(skipped_for_corpus "$junit")
  total=$((total + count))
  counts+="${counts:+, }$(basename "$(dirname "$junit")"): $count"
done

if [ "$total" -eq 0 ]; then
  echo "Skipped for want of the shared corpus: none ($counts)."
  exit 0
fi
echo "Skipped for want of the shared corpus: $total tests ($counts); set TESSALY_CORPUS to run them:"
awk '!seen[$0]++ { print "  " $0 }' "$names"
