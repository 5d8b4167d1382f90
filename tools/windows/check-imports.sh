#!/usr/bin/env bash
# Fails when a Windows binary imports a DLL that Windows itself does not
# provide (a MinGW run-time, a codec library): such a binary would not start
# on a machine without it. Windows' own DLLs are the ones Wine implements.
#
#   check-imports.sh OBJDUMP BINARY...
set -euo pipefail
objdump=$1; shift
system_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
status=0
for bin in "$@"; do
  dlls=$("$objdump" -p "$bin" | awk '/DLL Name:/ { print $3 }')
  [ -n "$dlls" ] || { echo "FAILED: $bin imports nothing (not a PE image?)"; status=1; }
  for dll in $dlls; do
    lower=$(echo "$dll" | tr 'A-Z' 'a-z')
    if [ ! -e "$system_dlls/$lower" ]; then
      echo "FAILED: $(basename "$bin") imports $dll, which is not a Windows system DLL"
      status=1
    fi
  done
  echo "$(basename "$bin"): $(echo $dlls)"
done
exit $status
