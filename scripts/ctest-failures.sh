#!/usr/bin/env bash
# Prints, for each test that failed in the last ctest run in a build folder,
# the lines of its output that say what failed and its last lines: CI keeps
# only the end of a run's output, and ctest's --output-on-failure printed
# them far above.
#   scripts/ctest-failures.sh BUILD_DIR [LINES]
set -uo pipefail
dir=${1:?build folder}
lines=${2:-80}
failed="$dir/Testing/Temporary/LastTestsFailed.log"
log="$dir/Testing/Temporary/LastTest.log"
[[ -s $failed && -f $log ]] || exit 0
while IFS= read -r entry; do
  name=${entry#*:}
  out=$(awk -v name="$name" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); on = ($0 == name); next }
    on && /^<end of output>$/ { on = 0 }
    on' "$log")
  echo "==== the failed test $name: what failed ===="
  grep -E -A 12 'Failure|FAILED|ERROR:|runtime error|Sanitizer|Timeout|shuffled with seed|to run it again' <<<"$out" | head -n 200
  echo "==== the failed test $name: its last $lines lines ===="
  tail -n "$lines" <<<"$out"
done < "$failed"
