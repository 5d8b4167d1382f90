#!/usr/bin/env bash
# Runs every fuzz target of a GRIVO_FUZZ build for a fixed time from seeds
# made by the project's own generators. Any crash, sanitizer report, hang,
# leak or oversized allocation stops that target with a non-zero exit; the
# run then fails after the others have had their turn.
#   tests/fuzz/run-fuzz.sh <build-fuzz folder> <seconds per target> [targets...]
set -uo pipefail
build=$1
seconds=$2
shift 2
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(model_document host_state preset impulse_response settings)

here=$(cd "$(dirname "$0")" && pwd)
bin=$build/tests/fuzz
work=$build/fuzz-run
rm -rf "$work"
mkdir -p "$work"
"$bin/grivo_fuzz_seeds" "$work/seeds" || exit 1

failed=()
for t in "${targets[@]}"; do
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
  echo "== fuzz $t for ${seconds}s"
  start=$(date +%s)
  # -timeout: an input running longer is a hang; -malloc_limit_mb: a single
  # allocation this large is an unbounded one; -rss_limit_mb: the whole
  # process's memory.
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions="$here/ubsan.supp" \
  # The stored regression inputs join the seeds, so they run under the
  # sanitizers as well.
  extra=()
  [ -d "$here/regressions/$t" ] && extra=("$here/regressions/$t")
  "$bin/fuzz_$t" "$work/corpus/$t" "$work/seeds/$t" "${extra[@]}" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2560 -malloc_limit_mb=1024 \
      -detect_leaks=1 -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/$t/" >"$work/$t.log" 2>&1
  rc=$?
  tail -n 12 "$work/$t.log" | grep -E "stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs" || true
  echo "== $t: exit $rc after $(( $(date +%s) - start ))s"
  if [ $rc -ne 0 ]; then
    failed+=("$t")
    grep -E "ERROR|SUMMARY|fuzz check failed|==[0-9]+==|#[0-9]+ 0x" "$work/$t.log" | head -n 40
    echo "   log: $work/$t.log; input: $(ls "$work/artifacts/$t/" | head -n 1)"
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no findings"
