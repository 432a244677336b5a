#!/bin/sh
# Runs a command with openbox managing the X server in $DISPLAY, so that
# windows get the frames and title bars a user's desktop gives them (a bare
# X server gives none, and places every window exactly where it asks).
set -u

if ! command -v openbox > /dev/null || ! command -v xprop > /dev/null; then
    echo "run-with-window-manager: openbox or xprop is missing" >&2
    exit 77
fi

openbox --sm-disable > /dev/null 2>&1 &
manager=$!

# The manager is ready once it has announced itself on the root window.
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2> /dev/null | grep -q "window id"; do
    tries=$((tries + 1))

    if [ "$tries" -gt 300 ] || ! kill -0 "$manager" 2> /dev/null; then
        echo "run-with-window-manager: openbox did not start" >&2
        kill "$manager" 2> /dev/null
        exit 1
    fi

    sleep 0.05
done

"$@"
status=$?
kill "$manager" 2> /dev/null
wait "$manager" 2> /dev/null
exit "$status"
