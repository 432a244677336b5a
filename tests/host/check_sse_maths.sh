#!/bin/sh
# Checks that the plug-in's filter loops compute with SSE, not the x87 unit:
# only SSE honours the flush-to-zero mode that keeps the filters' decaying
# state from turning into slow denormals after the music stops.
# usage: check_sse_maths.sh PLUGIN.so
set -eu
plugin=$1
disassembly=$(objdump -d -C --no-show-raw-insn "$plugin")

for function in 'SecondOrderIIRFilter::sumSquaresInSeries'; do
    body=$(printf '%s\n' "$disassembly" |
           awk -v f="$function" '/^[0-9a-f]+ <.*>:$/ { inside = index($0, "<" f "(") > 0 } inside')

    if [ -z "$body" ]; then
        echo "FAIL  $function not found in $plugin"
        exit 1
    fi

    # x87 arithmetic: fadd, fmul, fsub, fdiv and their popping and reversed forms.
    x87=$(printf '%s\n' "$body" | grep -cE '\s(fadd|faddp|fmul|fmulp|fsub|fsubp|fsubr|fsubrp|fdiv|fdivp|fdivr|fdivrp)\s' || true)
    sse=$(printf '%s\n' "$body" | grep -cE '\s(mulsd|mulpd|addsd|addpd|subsd|subpd)\s' || true)

    echo "$function: $sse SSE2 and $x87 x87 arithmetic instructions"

    if [ "$x87" -ne 0 ] || [ "$sse" -eq 0 ]; then
        echo "FAIL  the filter loop does not run on SSE2"
        exit 1
    fi
done
