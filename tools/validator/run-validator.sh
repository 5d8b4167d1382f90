#!/bin/sh
# Runs the VST3 validator on a bundle with one test set and prints its
# verdict; the full log goes to LOG and, on failure, to the output as well.
# Usage: run-validator.sh VALIDATOR BUNDLE LOG [validator options...]
set -u
validator=$1 bundle=$2 log=$3
shift 3
[ -x "$validator" ] || { echo "VST3 validator unavailable: $validator was not built" >&2; exit 1; }
[ -d "$bundle" ] || { echo "no bundle at $bundle" >&2; exit 1; }
# The validator names the module after the path's last part: no "..".
bundle=$(cd "$bundle" && pwd -P)

set_name="normal set"
for option in "$@"; do [ "$option" = "-e" ] && set_name="extensive set"; done

mkdir -p "$(dirname "$log")" || exit 1
"$validator" "$@" "$bundle" > "$log" 2>&1
status=$?
summary=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -n 1)
precision="32-bit"
grep -q "64bit Audio Processing not supported" "$log" || precision="32-bit and 64-bit"

if [ $status -ne 0 ] || [ -z "$summary" ] || ! echo "$summary" | grep -q ', 0 tests failed'; then
    cat "$log"
    echo "VST3 validator, $set_name ($precision processing): FAILED (exit $status): ${summary:-no result line}"
    exit 1
fi
echo "VST3 validator, $set_name ($precision processing): $summary"
