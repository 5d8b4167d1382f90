#!/usr/bin/env bash
# Runs every fuzz target of a GRIVO_FUZZ build under AddressSanitizer and
# UndefinedBehaviorSanitizer. For each target, first the stored regression
# inputs (regressions/<target>/, inputs that once found a fault) one by one,
# then fuzzing from the seeds the project's own generators make, either
#   tests/fuzz/run-fuzz.sh <build-fuzz folder> runs <counts> <seed> [targets...]
# a fixed number of inputs from a fixed seed, the same inputs on every run of
# the same commit (the fuzz step of `make test`); <counts> is one count for
# every target or a list such as model_document=4000,settings=100 (a target
# the list leaves out is not fuzzed, only its regression inputs replayed), or
#   tests/fuzz/run-fuzz.sh <build-fuzz folder> seconds <seconds> [targets...]
# open-ended fuzzing for a time, from a seed libFuzzer picks and prints
# (`make fuzz`).
# Any crash, sanitizer report, hang, leak or oversized allocation fails that
# target; the run then fails after the others have had their turn.
# FUZZ_JOBS runs that many targets at once (1 by default).
# FUZZ_WORK names the run's folder (seeds, corpus, logs, findings) instead of
# <build>/fuzz-run, so that runs can go on side by side; GRIVO_FUZZ_FAMILY
# keeps the decoding target to one family of formats (see FuzzDecoding.cpp).
#   GRIVO_FUZZ_FAMILY=flac FUZZ_WORK=/tmp/flac tests/fuzz/run-fuzz.sh build-fuzz seconds 1800 decoding
set -uo pipefail
usage() { echo "usage: $0 <build-fuzz folder> runs <count> <seed> | seconds <seconds> [targets...]" >&2; exit 2; }
[ $# -ge 3 ] || usage
build=$1
mode=$2
case "$mode" in
  runs)
    [ $# -ge 4 ] || usage
    counts=$3
    seed=$4
    shift 4 ;;
  seconds)
    seconds=$3
    shift 3 ;;
  *) usage ;;
esac
targets=("$@")
# The longest first, so that runs side by side end together.
[ ${#targets[@]} -gt 0 ] || targets=(audio_structure decoding impulse_response state_paths preset host_state processing settings xml_nesting model_document midi_settings decoder_answer)

here=$(cd "$(dirname "$0")" && pwd)
bin=$build/tests/fuzz
work=${FUZZ_WORK:-$build/fuzz-run}
rm -rf "$work"
mkdir -p "$work"
# The seeds of the decoder's own targets come from a program of their own,
# built on the framework's audio modules alone; a run of those only needs it.
for t in "${targets[@]}"; do
  case $t in
    decoding|decoder_answer) ;;
    *) "$bin/grivo_fuzz_seeds" "$work/seeds" || exit 1; break ;;
  esac
done
"$bin/grivo_fuzz_decoding_seeds" "$work/seeds" || exit 1

# The sanitizers' settings, for every program started below. UBSan stops at
# its first report (it would go on otherwise and the run would pass); its
# suppressions name the framework's own findings on valid input.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:report_error_type=1:suppressions=$here/ubsan.supp
# The leak checker's suppressions name a decoding library's own leak.
export LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0

# libFuzzer's options: -timeout, an input running longer is a hang;
# -malloc_limit_mb, a single allocation this large is an unbounded one;
# -rss_limit_mb, the whole process's memory; -reload=0, no rereading of the
# corpus folder on a timer.
options=(-timeout=30 -rss_limit_mb=2560 -malloc_limit_mb=1024 -detect_leaks=1 -reload=0)

# The files of a folder in name order (the shell's sort, not the file
# system's listing order).
files_in() { [ -d "$1" ] && LC_ALL=C find "$1" -maxdepth 1 -type f | LC_ALL=C sort; }

# A sanitizer report in a log fails the target even when the process exited 0.
reported() { grep -qE "runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|^SUMMARY: " "$1"; }

# One target's regression replay and fuzzing; prints what it did and
# returns non-zero on any finding.
fuzz_target() {  # target
  local t=$1
  mkdir -p "$work/corpus/$t" "$work/artifacts/$t"
  local start rc=0
  start=$(date +%s)

  # The decoding target also replays the whole-file inputs of the
  # processor's outside-audio target: the files that once hung or fooled
  # the library must be refused or decoded soundly by the decoding alone.
  # Only its own inputs seed its runs: those of the other target are
  # megabytes long, and the inputs grown from them would be as long.
  local own regressions seeds count limit what extra
  mapfile -t own < <(files_in "$here/regressions/$t")
  mapfile -t regressions < <(files_in "$here/regressions/$t"
                             [ "$t" != decoding ] || files_in "$here/regressions/audio_structure")
  if [ ${#regressions[@]} -gt 0 ]; then
    echo "== fuzz $t: ${#regressions[@]} regression inputs"
    "$bin/fuzz_$t" "${options[@]}" -artifact_prefix="$work/artifacts/$t/" "${regressions[@]}" >"$work/$t.regressions.log" 2>&1
    rc=$?
    if [ $rc -eq 0 ] && reported "$work/$t.regressions.log"; then rc=1; fi
    if [ $rc -ne 0 ]; then
      grep -E "Running:|ERROR|SUMMARY|runtime error|fuzz check failed|==[0-9]+==|#[0-9]+ 0x" "$work/$t.regressions.log" | head -n 40
      echo "   log: $work/$t.regressions.log"
      return 1
    fi
  fi

  # The seeds, then the regression inputs, each in name order, given as a
  # list: libFuzzer keeps the given order of inputs of equal size, where a
  # folder would give the file system's order.
  mapfile -t seeds < <(files_in "$work/seeds/$t"; [ ${#own[@]} -eq 0 ] || printf '%s\n' "${own[@]}")
  printf '%s\n' "${seeds[@]}" | grep -q , && { echo "a seed path holds a comma: $work" >&2; return 1; }
  (IFS=,; echo -n "${seeds[*]}") >"$work/$t.seeds"

  if [ "$mode" = runs ]; then
    count=$counts
    if [[ $counts == *=* ]]; then
      count=$(tr ',' '\n' <<<"$counts" | sed -n "s/^$t=//p")
      if [ -z "$count" ]; then
        echo "== $t: regression inputs only"
        return 0
      fi
    fi
    limit=(-runs="$count" -seed="$seed")
    what="$count inputs from seed $seed"
  else
    limit=(-max_total_time="$seconds")
    what="${seconds}s"
  fi
  echo "== fuzz $t for $what"
  # Decoding runs thousands of inputs a second on files of a few kilobytes,
  # as its seeds are: no input grows past 16 KB, room for a flood of a few
  # thousand chunks, where 64 KB let the corpus fill with floods that each
  # took the library a hundred times as long. Slow inputs are mutated less
  # often than quick ones (entropic_scale_per_exec_time). Its leaks are
  # looked for once, when the run ends (the sanitizers' own check at exit,
  # which names the allocation): the check after each input ran every
  # input that kept memory a second time and scanned the whole heap after
  # it, for the library's known Vorbis leak a third of that family's
  # time, and libFuzzer gives it up after a thousand such inputs anyway.
  extra=()
  [ "$t" != decoding ] || extra=(-max_len=16384 -entropic_scale_per_exec_time=1 -detect_leaks=0)
  "$bin/fuzz_$t" "$work/corpus/$t" -seed_inputs=@"$work/$t.seeds" "${limit[@]}" "${options[@]}" ${extra[@]+"${extra[@]}"} \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/$t/" >"$work/$t.log" 2>&1
  rc=$?
  if [ $rc -eq 0 ] && reported "$work/$t.log"; then rc=1; fi
  grep -E "^INFO: Seed:|stat::number_of_executed_units|stat::peak_rss_mb|Done [0-9]+ runs" "$work/$t.log" || true
  echo "   corpus: $(find "$work/corpus/$t" -type f | wc -l) inputs"
  echo "== $t: exit $rc after $(( $(date +%s) - start ))s"
  if [ $rc -ne 0 ]; then
    grep -E "ERROR|SUMMARY|runtime error|fuzz check failed|==[0-9]+==|#[0-9]+ 0x" "$work/$t.log" | head -n 40
    echo "   log: $work/$t.log; input: $(ls "$work/artifacts/$t/" | head -n 1)"
  fi
  return $rc
}

# FUZZ_JOBS targets at once (each one process on one core), every target's
# report printed whole and in the given order once all have run.
max_jobs=${FUZZ_JOBS:-1}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$max_jobs" ]; do wait -n; done
  (fuzz_target "$t" >"$work/$t.report" 2>&1; echo $? >"$work/$t.rc") &
done
wait
failed=()
for t in "${targets[@]}"; do
  cat "$work/$t.report"
  [ "$(cat "$work/$t.rc" 2>/dev/null)" = 0 ] || failed+=("$t")
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}"
  exit 1
fi
echo "fuzzing: no findings"
