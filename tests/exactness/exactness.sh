#!/usr/bin/env bash
# The exactness guard: renders each listed file of FOLDER (the corpus, or the
# suite's own pictures) with tessaly-render and compares the SHA-256 of its
# events and picture with the recorded one. The decoder's arithmetic is its
# output; any change here must be deliberate.
#   exactness.sh RENDER FOLDER LIST           check
#   exactness.sh RENDER FOLDER LIST --update  record the current outputs
set -euo pipefail
render=$1 folder=$2 list=$3 mode=${4:-check}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

digest() {
  local file=$1
  "$render" "$folder/$file" -o "$work/out.ppm" > "$work/events.txt"
  cat "$work/events.txt" "$work/out.ppm" | sha256sum | cut -d' ' -f1
}

if [ "$mode" = "--update" ]; then
  while read -r _ file; do
    echo "$(digest "$file")  $file"
  done < "$list" > "$work/new.txt"
  mv "$work/new.txt" "$list"
  exit 0
fi

failed=0
checked=0
while read -r expected file; do
  actual=$(digest "$file")
  checked=$((checked + 1))
  if [ "$actual" != "$expected" ]; then
    echo "changed: $file"
    failed=$((failed + 1))
  fi
done < "$list"
echo "$checked files checked, $failed changed"
[ "$failed" -eq 0 ]
