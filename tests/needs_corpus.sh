#!/usr/bin/env bash
# Runs a test command that reads the shared corpus, or, where the corpus is
# missing, says so in one line and exits with 77, the tests' skip status.
#   needs_corpus.sh CORPUS COMMAND [ARGUMENT ...]
set -euo pipefail
corpus=$1
shift
if [ ! -f "$corpus/catalog.tsv" ]; then
  echo "needs the shared corpus: no catalog.tsv in $corpus (set TESSALY_CORPUS to the corpus folder)"
  exit 77
fi
exec "$@"
