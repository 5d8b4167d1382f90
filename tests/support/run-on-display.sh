#!/bin/sh
# Runs a command on a virtual X display of its own and returns its status.
# The X server picks a free display number itself (-displayfd) and says which
# once it accepts connections: no fixed number, and no scan of lock files
# that two runs started at the same moment could both pass and then share
# one display (or lose it when the other run ends).
#   run-on-display.sh "SERVER OPTIONS" COMMAND [ARGS...]
set -u
options=$1
shift
dir=$(mktemp -d "${TMPDIR:-/tmp}/grivo-display.XXXXXX") || exit 1
server=""
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2> /dev/null
        wait "$server" 2> /dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mkfifo "$dir/ready" || exit 1
# shellcheck disable=SC2086 # the options are words for the server
Xvfb -displayfd 3 -nolisten tcp $options 3> "$dir/ready" > "$dir/server.log" 2>&1 &
server=$!
read -r number < "$dir/ready"
case "$number" in
    ''|*[!0-9]*)
        echo "the virtual display did not start:" >&2
        cat "$dir/server.log" >&2
        exit 1 ;;
esac
DISPLAY=":$number" "$@"
