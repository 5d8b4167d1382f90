#!/usr/bin/env bash
# Open-ended fuzzing of the decoding target, one run per family of formats
# (WAV/RF64, AIFF, FLAC, Ogg Vorbis, Ogg Opus, MP3), each pinned to a core of
# its own, and a table of what each run did:
#   tools/fuzz/run-families.sh <build-fuzz folder> <seconds> <out folder> [families...]
# FUZZ_CORES lists the cores to run on (default "2 3 4 5 6 7"): as many runs
# go at once as it names, one per core; nothing else should run on them, so
# that the figures are the target's own. Each run's folder (<out>/<family>)
# keeps its log, corpus and findings; a finding (a crash, hang, leak or broken
# check) becomes a regression input under tests/fuzz/regressions/decoding/
# with its fix. The table gives the executions a second over the whole run
# and after the first minute (steady: the seeds replayed, the corpus grown),
# the share of its core the run got and its rate per CPU-second (exec/s over
# that share), the coverage the corpus reached (libFuzzer's cov and ft), and
# apart from the findings the inputs that took more than 10 s (slow: libFuzzer
# keeps them, though they fail nothing).
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: $0 <build-fuzz folder> <seconds> <out folder> [families...]" >&2; exit 2; }
build=$1
seconds=$2
out=$3
shift 3
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(wav aiff flac vorbis opus mp3)
read -r -a cores <<<"${FUZZ_CORES:-2 3 4 5 6 7}"
[ ${#cores[@]} -gt 0 ] || { echo "FUZZ_CORES names no core" >&2; exit 2; }
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"

# Each run's wall-clock and CPU seconds go to <out>/<family>.time: on a
# shared machine a pinned run gets less than its whole core, and the share it
# got turns its rate into one per CPU-second.
run() {  # family core
  GRIVO_FUZZ_FAMILY=$1 FUZZ_WORK="$out/$1" /usr/bin/time -o "$out/$1.time" -f '%e %U %S' taskset -c "$2" \
    "$here/tests/fuzz/run-fuzz.sh" "$build" seconds "$seconds" decoding >"$out/$1.out" 2>&1
}

declare -A busy=()  # core -> pid
for f in "${families[@]}"; do
  core=
  while [ -z "$core" ]; do
    for c in "${cores[@]}"; do
      pid=${busy[$c]:-}
      if [ -z "$pid" ] || ! kill -0 "$pid" 2>/dev/null; then core=$c; break; fi
    done
    [ -n "$core" ] || wait -n
  done
  echo "== $f on core $core: $(date -u +%H:%M:%S)"
  run "$f" "$core" &
  busy[$core]=$!
done
wait

# The executions a second from the first progress line after a minute to
# the last one. Each line gives the inputs run so far and their rate since
# the start (in whole seconds), so its time is the one over the other.
steady() {  # log
  awk '/^#[0-9]+\t/ && match ($0, /exec\/s: [0-9]+/) {
         n = substr ($1, 2) + 0; r = substr ($0, RSTART + 8, RLENGTH - 8) + 0
         if (r == 0) next
         t = n / r
         if (t0 == "" && t >= 60) { t0 = t; n0 = n }
         t1 = t; n1 = n }
       END { if (t0 != "" && t1 > t0 + 10) printf "%d", (n1 - n0) / (t1 - t0); else printf "-" }' "$1" 2>/dev/null
}

printf '%-8s %8s %12s %8s %8s %9s %9s %6s %6s %8s %8s %s\n' family seconds executions exec/s steady cpu-share per-cpu-s cov ft corpus findings slow
for f in "${families[@]}"; do
  log="$out/$f/decoding.log"
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
  time=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$log" 2>/dev/null | grep -oE '[0-9]+ second' | grep -oE '[0-9]+')
  corpus=$(find "$out/$f/corpus/decoding" -type f 2>/dev/null | wc -l)
  findings=$(find "$out/$f/artifacts/decoding" -type f ! -name 'slow-unit-*' 2>/dev/null | wc -l)
  slow=$(find "$out/$f/artifacts/decoding" -type f -name 'slow-unit-*' 2>/dev/null | wc -l)
  rate=$([ -n "$units" ] && [ -n "${time:-}" ] && [ "$time" -gt 0 ] && echo $(( units / time )) || echo -)
  # The share of a core the run got, and its rate per CPU-second.
  # (the last line: time puts a failed run's exit status before it).
  share=$(tail -n 1 "$out/$f.time" 2>/dev/null | awk '$1 > 0 { printf "%.2f", ($2 + $3) / $1 }')
  percpu=$([ "$rate" != - ] && [ -n "$share" ] && awk -v r="$rate" -v s="$share" 'BEGIN { if (s > 0) printf "%d", r / s; else printf "-" }' || echo -)
  read -r cov ft < <(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" 2>/dev/null | tail -1 | awk '{ print $2, $4 }')
  printf '%-8s %8s %12s %8s %8s %9s %9s %6s %6s %8s %8s %s\n' "$f" "${time:-$seconds}" "${units:--}" "$rate" "$(steady "$log")" \
    "${share:--}" "$percpu" "${cov:--}" "${ft:--}" "$corpus" "$findings" "$slow"
done
