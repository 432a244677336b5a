#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: unit tests,
# the built plug-ins in the project's host (x86_64 VST2, VST3, LV2), the i386
# VST2 in the i386 host, the sanitizer builds (ASan + UBSan of the unit
# tests and the VST2 in its host, TSan of the engine and the processor) and the fuzz
# targets for state chunks and preset files (60 s each). Ends with
# ctest's summary and the total time.
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
started=$SECONDS
stage_times=()

# Each stage's time goes into the summary at the end.
stage() {
    local name="$1"; shift
    local begun=$SECONDS
    echo "== $name"
    "$@"
    stage_times+=("$name: $(( (SECONDS - begun) / 60 )) min $(( (SECONDS - begun) % 60 )) s")
}

"$ROOT/scripts/install-deps.sh"
mkdir -p "$ROOT/build"

stage "i386 build (VST2 plug-in and host)" configure_and_build "$BUILD_I386" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i386.cmake" -DDORVIK_I386=ON -DDORVIK_TESTS=OFF

stage "AddressSanitizer + UndefinedBehaviorSanitizer build" \
    configure_and_build "$BUILD_ASAN" -DCMAKE_BUILD_TYPE=Debug -DDORVIK_SANITIZE=ON

stage "ThreadSanitizer build (the engine and the processor)" \
    configure_and_build "$BUILD_TSAN" -DCMAKE_BUILD_TYPE=Debug -DDORVIK_TSAN=ON -DDORVIK_BENCH=OFF

stage "fuzzing build (clang, libFuzzer, ASan + UBSan)" configure_and_build "$BUILD_FUZZ" -DCMAKE_BUILD_TYPE=Debug \
    -DDORVIK_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

stage "x86_64 release build" build_release -DDORVIK_I386_BUILD_DIR="$BUILD_I386" -DDORVIK_ASAN_BUILD_DIR="$BUILD_ASAN" \
    -DDORVIK_TSAN_BUILD_DIR="$BUILD_TSAN" -DDORVIK_FUZZ_BUILD_DIR="$BUILD_FUZZ"

echo "== tests"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$BUILD_RELEASE"
status=0
tests_begun=$SECONDS
ctest --output-on-failure -j "$JOBS" || status=$?
if [ "$status" -ne 0 ] && [ -f Testing/Temporary/LastTest.log ]; then
    # A failing test's own words sit far up in the output (its whole log);
    # CI shows the end, so they are repeated here.
    echo "== what the failing tests said"
    grep -E -A 6 ': Failure$|ERROR: (Address|Thread|Leak)Sanitizer|runtime error:|WARNING: ThreadSanitizer' \
        Testing/Temporary/LastTest.log | head -n 80 || true
    grep -F '[  FAILED  ]' Testing/Temporary/LastTest.log | sort -u | head -n 20 || true
fi
stage_times+=("tests: $(( (SECONDS - tests_begun) / 60 )) min $(( (SECONDS - tests_begun) % 60 )) s")
printf 'test.sh: %s\n' "${stage_times[@]}"
elapsed=$((SECONDS - started))
echo "test.sh: total time $((elapsed / 60)) min $((elapsed % 60)) s"
# The processor time of everything it ran (user, then system): on a machine
# that was busy with other work, half of it is what two idle cores need.
# (times in this shell: in a command substitution it would count the
# subshell's children only.)
times_file="$(mktemp)"
times > "$times_file"
echo "test.sh: processor time of the builds and tests (user, system): $(tail -1 "$times_file")"
rm -f "$times_file"
exit "$status"
