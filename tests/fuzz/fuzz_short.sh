#!/usr/bin/env bash
# CI's short fuzz run: FUZZER for SECONDS over the seed corpus, read in place.
# New inputs go to a temporary folder, removed afterwards; a finding is kept
# in FINDINGS/ and fails the run.
#   fuzz_short.sh FUZZER SEEDS DICTIONARY FINDINGS SECONDS
set -euo pipefail
fuzzer=$1 seeds=$2 dictionary=$3 findings=$4 seconds=$5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$findings"
"$fuzzer" -max_total_time="$seconds" -dict="$dictionary" -artifact_prefix="$findings/" \
  -max_len=65536 -rss_limit_mb=4096 -timeout=30 -print_final_stats=1 "$work" "$seeds"
