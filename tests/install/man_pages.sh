#!/usr/bin/env bash
# The manual pages render without a single warning, both under mandoc's checks and
# under groff as man -l runs it (UTF-8 input through preconv, tables through tbl).
#
# Usage: tests/install/man_pages.sh PAGE...
set -euo pipefail
status=0
for page in "$@"; do
    said=$({ mandoc -T lint -W warning "$page" && groff -ww -man -Tutf8 -z -k -t "$page"; } 2>&1) ||
        status=1
    if [[ -n $said ]]; then
        printf '%s:\n%s\n' "$page" "$said"
        status=1
    fi
done
exit "$status"
