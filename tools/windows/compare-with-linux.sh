#!/usr/bin/env bash
# The Windows plug-in must publish the same parameters, in the same order
# with the same defaults and steps, as the Linux plug-in built from the same
# sources: runs the plug-in check on both and compares their lists.
#
#   compare-with-linux.sh LINUX_CHECK LINUX_BUNDLE WINE WINDOWS_CHECK WINDOWS_DLL
set -uo pipefail
linux=$("$1" "$2") || { echo "$linux"; echo "FAILED: the check of the Linux plug-in failed"; exit 1; }
windows=$("$3" "$4" "$5" | tr -d '\r') || { echo "$windows"; echo "FAILED: the check of the Windows plug-in failed"; exit 1; }
if ! diff <(grep '^parameter' <<<"$linux") <(grep '^parameter' <<<"$windows"); then
  echo "FAILED: the Windows plug-in's parameters differ from the Linux plug-in's (< Linux, > Windows)"
  exit 1
fi
echo "$(grep -c '^parameter:' <<<"$windows") parameters, the same on Linux and Windows"
