#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build for a fixed time each.
# usage: run-fuzzers.sh BUILD_DIR SECONDS
# Every target runs; a target that finds something has its error and stack
# shown here, and the input that caused it is kept under
# BUILD_DIR/fuzz-artifacts/<target>/ (never in the source tree). The run then
# fails.
set -uo pipefail
build=$1
seconds=$2
corpus_root="$build/fuzz-corpus"
artifact_root="$build/fuzz-artifacts"
log_root="$build/fuzz-logs"
found=0
failed=()
for bin in "$build"/tests/fuzz/fuzz_*; do
  [ -x "$bin" ] || continue
  found=1
  name=$(basename "$bin")
  rm -rf "${artifact_root:?}/$name"
  mkdir -p "$corpus_root/$name" "$artifact_root/$name" "$log_root"
  seeds="$(dirname "$0")/../tests/fuzz/seeds/$name"
  args=("$corpus_root/$name")
  [ -d "$seeds" ] && args+=("$seeds")
  log="$log_root/$name.log"
  echo "== $name for ${seconds}s"
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$artifact_root/$name/" "${args[@]}" >"$log" 2>&1; then
    tail -n 5 "$log"
  else
    status=$?
    failed+=("$name")
    echo "!! $name failed (exit $status); what it found:"
    # From libFuzzer's or the sanitizer's report (error and stack) to the end.
    report=$(grep -n -m 1 -E '^==[0-9]+==|^ALARM|^SUMMARY|^ERROR|deadly signal|out-of-memory|runtime error' "$log" |
      cut -d: -f1)
    if [ -n "$report" ]; then
      tail -n +"$report" "$log" | head -n 300
    else
      tail -n 100 "$log"
    fi
    echo "!! input kept in $artifact_root/$name/:"
    ls -1 "$artifact_root/$name"
  fi
done
[ $found -eq 1 ] || echo "no fuzz targets yet"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz targets that found something: ${failed[*]}"
  exit 1
fi
