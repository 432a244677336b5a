#!/bin/sh
# A folder's rooms stand in layers, and a file includes only its own room and
# the rooms below it: the views from main down to what they share, the
# processor from its format entry points down to the measurement's written
# forms. An include that runs back up is the first step to a knot that makes
# every change touch everything.
# Usage: check_include_layers.sh <folder> <room>... (the top room first; a
# room is a folder or a file pattern, relative to <folder>)
set -eu
folder="$1"
shift
status=0
checked=0

rank_of() {
    # The room a path lies in, by its place in the list; nothing for a path
    # outside every room (the engine, the framework).
    rank=1
    for room in "$@"; do
        case "$path" in
            "$folder"/$room | "$folder"/$room/*) echo "$rank"; return ;;
        esac
        rank=$((rank + 1))
    done
}

for room in "$@"; do
    ls -d "$folder"/$room >/dev/null 2>&1 || { echo "FAIL: no room $folder/$room"; exit 1; }
done

for file in $(find "$folder" -name '*.h' -o -name '*.cpp' | sort); do
    path="$file"
    from=$(rank_of "$@")
    [ -n "$from" ] || continue
    checked=$((checked + 1))
    for include in $(sed -n 's/^ *# *include *"\([^"]*\)".*/\1/p' "$file"); do
        path=$(realpath -m "$(dirname "$file")/$include")
        [ -e "$path" ] || continue
        to=$(rank_of "$@")
        if [ -n "$to" ] && [ "$to" -lt "$from" ]; then
            echo "FAIL: $file includes $include, a room above its own"
            status=1
        fi
    done
done

[ $checked -gt 0 ] || { echo "FAIL: no file in the rooms of $folder"; exit 1; }
[ $status -eq 0 ] && echo "$checked files of $folder include only their own room and the rooms below"
exit $status
