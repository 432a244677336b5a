#!/bin/sh
# The processor library builds without our GUI, so that the headless programs
# (processor tests, fuzz targets, benchmarks) neither compile nor link a view.
# Fails if a file of the library is a source of source/gui, if the engine or
# the processor includes a GUI header, or if a symbol of the library, defined
# or wanted, names a class that source/gui declares. createEditor() stays the
# processor's one way to the GUI, and its declaration names only the
# framework's editor class.
# Usage: check_processor_without_gui.sh <libdorvik_processor.a> <source folder>
set -eu
library="$1"
source="$2"
status=0

objects=$(ar t "$library")
found=""
for file in $(find "$source/gui" -name '*.cpp'); do
    object="$(basename "$file").o"
    if printf '%s\n' "$objects" | grep -Fxq "$object"; then
        found="$found $object"
    fi
done
if [ -n "$found" ]; then
    echo "FAIL: GUI sources compiled into the processor library:$found"; status=1
fi

includes=$(grep -rnE '#include *"[^"]*gui/' "$source/processor" "$source/engine" || true)
if [ -n "$includes" ]; then
    echo "FAIL: the processor or the engine includes GUI headers:"; echo "$includes"; status=1
fi

# The classes declared at the top level of the GUI's headers.
classes=$(sed -n 's/^\(class\|struct\) \([A-Za-z_][A-Za-z0-9_]*\)[^;]*$/\2/p' \
              $(find "$source/gui" -name '*.h') | sort -u | paste -sd '|' -)
if [ -z "$classes" ]; then
    echo "FAIL: no GUI class found in $source/gui"; exit 1
fi
symbols=$(nm -C "$library" | grep -wE "$classes" || true)
if [ -n "$symbols" ]; then
    echo "FAIL: the processor library defines or uses GUI classes:"; echo "$symbols" | head -20; status=1
fi

[ $status -eq 0 ] && echo "the processor library has no GUI code"
exit $status
