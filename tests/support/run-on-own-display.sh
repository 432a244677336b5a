#!/bin/sh
# Runs a command on an X server of its own. xvfb-run -a picks a display
# number by looking for lock files, and two tests started at once (ctest -j)
# can pick the same one; the second then runs on the first one's server, where
# its windows take each other's keyboard focus. Here the server itself claims
# the number (its lock file is made exclusively): when another has it, this
# Xvfb ends at once and the next number is tried. The numbers start at 100,
# clear of :0, which the framework falls back to when DISPLAY is unset, so a
# headless test never finds one of these servers there.
set -u
number=100

while [ "$number" -lt 400 ]; do
    fifo_dir=$(mktemp -d) || exit 1
    mkfifo "$fifo_dir/ready" || exit 1
    Xvfb ":$number" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$fifo_dir/ready" 2> /dev/null &
    server=$!
    ready=""
    read -r ready < "$fifo_dir/ready"
    rm -rf "$fifo_dir"

    if [ -n "$ready" ]; then
        DISPLAY=":$number" "$@"
        status=$?
        kill "$server" 2> /dev/null
        wait "$server" 2> /dev/null
        exit "$status"
    fi

    wait "$server" 2> /dev/null
    number=$((number + 1))
done

echo "run-on-own-display: no free X display from :100 to :399" >&2
exit 1
