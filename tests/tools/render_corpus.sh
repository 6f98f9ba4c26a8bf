#!/usr/bin/env bash
# The render tool over every file of the corpus's catalog, one run a file,
# JOBS at a time, in the sanitizer build: a run that reports anything on its
# way (AddressSanitizer, UndefinedBehaviorSanitizer, a leak) or ends with a
# status other than 0 fails the test, and is shown with its report.
#   render_corpus.sh RENDER CORPUS JOBS
set -euo pipefail
render=$(readlink -f "$1") corpus=$2 jobs=$3

# FILE (relative to the corpus): silent when its run is clean.
render_one() {
  local report status=0
  report=$("$render" "$1" -o /dev/null 2>&1 >/dev/null) || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'runtime error|Sanitizer' <<<"$report"; then
    printf '%s: status %d\n%s\n\n' "$1" "$status" "$(head -n 30 <<<"$report")"
    return 1
  fi
}
export -f render_one
export render

cd "$corpus"
count=$(tail -n +2 catalog.tsv | wc -l)
if tail -n +2 catalog.tsv | cut -f1 | xargs -d '\n' -P "$jobs" -n 1 bash -c 'render_one "$0"'; then
  echo "$count files rendered, no report"
else
  echo "some of the $count files gave a report (above)"
  exit 1
fi
