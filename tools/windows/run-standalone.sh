#!/usr/bin/env bash
# Starts the Windows standalone application under Wine on a private X
# display, waits until its main window is shown, asks it to close the way
# the window's close button does (WM_CLOSE), and expects a clean exit.
#
#   run-standalone.sh WINE GRIVO.exe WINDOW_TITLE CLOSE_WINDOW.exe
set -uo pipefail
wine=$1 exe=$2 title=$3 closer=$4
if [ -z "${GRIVO_ON_XVFB:-}" ]; then
  GRIVO_ON_XVFB=1 exec "$(dirname "$0")/../../tests/support/run-on-display.sh" "-screen 0 1280x1024x24" "$0" "$@"
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$wine" "$exe" > "$log" 2>&1 &
app=$!

shown=""
for _ in $(seq 1 240); do   # 60 s at most
  if xwininfo -root -tree 2>/dev/null | grep -q "\"$title\""; then shown=1; break; fi
  kill -0 "$app" 2>/dev/null || break
  sleep 0.25
done
if [ -z "$shown" ]; then
  echo "FAILED: no window titled \"$title\" appeared"
  cat "$log"
  kill "$app" 2>/dev/null
  exit 1
fi
echo "window \"$title\" is shown"

# Under Wine a close request that arrives while the application is still
# setting up its audio device can be lost: ask again every 5 s, as a user
# would click again.
status=""
for _ in $(seq 1 6); do     # 30 s at most
  "$wine" "$closer" "$title" > /dev/null 2>&1
  for _ in $(seq 1 20); do
    if ! kill -0 "$app" 2>/dev/null; then wait "$app"; status=$?; break 2; fi
    sleep 0.25
  done
done
if [ -z "$status" ]; then
  echo "FAILED: the application did not close"
  kill "$app" 2>/dev/null
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "FAILED: the application exited with status $status"
  cat "$log"
  exit 1
fi
echo "closed cleanly"
