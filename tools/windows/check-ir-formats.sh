#!/usr/bin/env bash
# Writes impulse responses in every format with the Linux build's fixture
# tool, then loads each into the Windows build's processor under Wine.
#
#   check-ir-formats.sh LINUX_FIXTURE_TOOL OUTPUT_FOLDER WINE WINDOWS_CHECK
set -euo pipefail
fixtures=$1 folder=$2 wine=$3 check=$4
rm -rf "$folder"
mapfile -t files < <("$fixtures" "$folder")
[ "${#files[@]}" -gt 0 ] || { echo "FAILED: no fixture files were written"; exit 1; }
# The Windows program wants Windows paths: Wine maps / to drive Z:.
windows_files=()
for f in "${files[@]}"; do windows_files+=("Z:${f//\//\\}"); done
"$wine" "$check" "${windows_files[@]}"
