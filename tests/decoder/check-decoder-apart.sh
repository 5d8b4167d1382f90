#!/bin/sh
# The plug-in's library, the application and the command-line host neither
# load nor contain the decoder library: it lives only in the decoder program,
# which ships beside each of them.
# usage: check-decoder-apart.sh READELF NM BINARY...
readelf=$1 nm=$2
shift 2
status=0
for binary in "$@"; do
  needed=$("$readelf" -d "$binary" | grep NEEDED)
  if [ -z "$needed" ]; then
    echo "FAILED: $binary: no dynamic section read"; status=1
  fi
  if echo "$needed" | grep -qi 'sndfile\|mpg123\|mp3lame\|opus'; then
    echo "FAILED: $binary loads a decoder library:"; echo "$needed"; status=1
  fi
  if "$nm" -D "$binary" | grep -q ' sf_\|mpg123_\|opus_decode'; then
    echo "FAILED: $binary names the decoder library's functions"; status=1
  fi
  if grep -q 'sf_open_virtual\|libsndfile' "$binary"; then
    echo "FAILED: $binary contains the decoder library"; status=1
  fi
  decoder=$(dirname "$binary")/grivo-decoder
  if [ ! -x "$decoder" ]; then
    echo "FAILED: no decoder program beside $binary"; status=1
  elif ! "$readelf" -d "$decoder" | grep NEEDED | grep -q sndfile; then
    echo "FAILED: $decoder does not load the decoder library"; status=1
  fi
done
[ $status -eq 0 ] && echo "decoder apart from: $*"
exit $status
