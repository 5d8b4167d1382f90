#!/usr/bin/env bash
# Creates the Wine prefix ($WINEPREFIX) the Windows tests share, and waits
# until Wine has finished setting it up.
set -euo pipefail
wine=$1
"$wine" wineboot --init
"$(dirname "$wine")/wineserver${wine##*wine}" -w 2>/dev/null || wineserver -w
