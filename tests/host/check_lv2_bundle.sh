#!/bin/sh
# Validates the built LV2 bundle's .ttl files against the LV2 schemas that
# Debian's lv2-dev installs (the vocabularies next to their headers, and
# the RDF schemas they build on). Skipped (77) without sord_validate.
# Usage: check_lv2_bundle.sh <bundle folder>
set -eu
bundle="$1"

if ! command -v sord_validate > /dev/null; then
    echo "sord_validate not installed (Debian: sordi)"
    exit 77
fi

schemas=$(ls /usr/include/lv2/*/*.ttl /usr/lib/lv2/schemas.lv2/*.ttl 2> /dev/null || true)
if [ -z "$schemas" ]; then
    echo "no LV2 schemas found (Debian: lv2-dev)"
    exit 77
fi

# The summary line counts the errors; the exit status alone is not trusted.
# shellcheck disable=SC2086
output=$(sord_validate $schemas "$bundle"/*.ttl 2>&1) || true
echo "$output"
echo "$output" | grep -q "^Found 0 errors"
