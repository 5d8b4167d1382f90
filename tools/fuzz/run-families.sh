#!/usr/bin/env bash
# Open-ended fuzzing of the decoding target, one run per family of formats
# (WAV/RF64, AIFF, FLAC, Ogg Vorbis, Ogg Opus, MP3), at most three at once,
# each on one core under nice, and a table of what each run did:
#   tools/fuzz/run-families.sh <build-fuzz folder> <seconds> <out folder> [families...]
# Each run's folder (<out>/<family>) keeps its log, corpus and findings; a
# finding (a crash, hang, leak or broken check) becomes a regression input
# under tests/fuzz/regressions/decoding/ with its fix.
set -uo pipefail
[ $# -ge 3 ] || { echo "usage: $0 <build-fuzz folder> <seconds> <out folder> [families...]" >&2; exit 2; }
build=$1
seconds=$2
out=$3
shift 3
families=("$@")
[ ${#families[@]} -gt 0 ] || families=(wav aiff flac vorbis opus mp3)
here=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$out"

run() {  # family
  GRIVO_FUZZ_FAMILY=$1 FUZZ_WORK="$out/$1" nice -n 10 \
    "$here/tests/fuzz/run-fuzz.sh" "$build" seconds "$seconds" decoding >"$out/$1.out" 2>&1
}

running=()
for f in "${families[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge 3 ]; do wait -n; done
  echo "== $f: $(date -u +%H:%M:%S)"
  run "$f" &
done
wait

printf '%-8s %8s %12s %8s %8s %s\n' family seconds executions exec/s corpus findings
for f in "${families[@]}"; do
  log="$out/$f/decoding.log"
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" 2>/dev/null | tail -1)
  time=$(grep -oE 'Done [0-9]+ runs in [0-9]+ second' "$log" 2>/dev/null | grep -oE '[0-9]+ second' | grep -oE '[0-9]+')
  corpus=$(find "$out/$f/corpus/decoding" -type f 2>/dev/null | wc -l)
  findings=$(find "$out/$f/artifacts/decoding" -type f 2>/dev/null | wc -l)
  rate=$([ -n "$units" ] && [ -n "${time:-}" ] && [ "$time" -gt 0 ] && echo $(( units / time )) || echo -)
  printf '%-8s %8s %12s %8s %8s %s\n' "$f" "${time:-$seconds}" "${units:--}" "$rate" "$corpus" "$findings"
done
