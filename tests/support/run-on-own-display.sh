#!/bin/sh
# Runs a command on an X server of its own. xvfb-run -a picks a display
# number by looking for lock files, and two tests started at once (ctest -j)
# can pick the same one; the second then runs on the first one's server, where
# its windows take each other's keyboard focus. Xvfb -displayfd lets the
# server itself take the first free display, which it does atomically.
set -u
fifo_dir=$(mktemp -d) || exit 1
mkfifo "$fifo_dir/display" || exit 1
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$fifo_dir/display" 2> /dev/null &
server=$!
read -r number < "$fifo_dir/display"
rm -rf "$fifo_dir"

if [ -z "${number:-}" ]; then
    echo "run-on-own-display: Xvfb did not start" >&2
    kill "$server" 2> /dev/null
    exit 1
fi

DISPLAY=":$number" "$@"
status=$?
kill "$server" 2> /dev/null
wait "$server" 2> /dev/null
exit "$status"
