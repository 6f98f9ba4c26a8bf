#!/usr/bin/env bash
# CI's short fuzz run: FUZZER for SECONDS, seeded from the shared CORPUS, or,
# where it is missing, from the SEEDS folders (the repository's findings and
# the suite's own pictures); all are read in place. New inputs go to a
# temporary folder, removed afterwards; a finding is kept in FINDINGS/ and
# fails the run.
#   fuzz_short.sh FUZZER DICTIONARY FINDINGS SECONDS CORPUS SEEDS...
set -euo pipefail
fuzzer=$1 dictionary=$2 findings=$3 seconds=$4 corpus=$5
shift 5
seeds=("$corpus")
if [ ! -f "$corpus/catalog.tsv" ]; then
  seeds=("$@")
  echo "no shared corpus in $corpus: seeded from ${seeds[*]}"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"
"$fuzzer" -max_total_time="$seconds" -dict="$dictionary" -artifact_prefix="$findings/" \
  -max_len=65536 -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 "$work" "${seeds[@]}"
