#!/usr/bin/env bash
# A machine without GoogleTest still configures the program, with one notice that
# the tests are off and no test folder.
#
# Usage: tests/install/without_gtest.sh CMAKE SOURCE-FOLDER
set -euo pipefail
cmake=$1 source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
said=$("$cmake" -S "$source" -B "$work" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=TRUE 2>&1) ||
    { printf '%s\n' "$said"; exit 1; }
notices=$(grep -c 'the tests are off' <<<"$said" || true)
[[ $notices == 1 ]] || { printf 'expected one notice, got %s:\n%s\n' "$notices" "$said"; exit 1; }
[[ ! -e $work/tests ]] || { echo "the tests were configured"; exit 1; }
grep -q 'rvorpex' "$work/CMakeCache.txt" || { echo "no cache"; exit 1; }
