#!/usr/bin/env bash
# Runs two builds of rvorpex on the benchmark inputs, their variants, the shared
# examples and the whole-run test cases, and compares the Pascal file, the pool
# file, the console text and the exit code byte for byte. Used to check that a
# change made for speed changes nothing a user can see.
#
#   bench/same_output.sh OLD-BINARY NEW-BINARY     (after bench/run.sh made bench/data)
set -euo pipefail
old=$(realpath "$1")
new=$(realpath "$2")
cd "$(dirname "$0")/.."
root=$PWD
data=$root/bench/data
python3 bench/variants.py "$data/tables.zaq" "$data/variants"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
checked=0
# compare SOURCE CHANGE-FILE-OR-nul
compare() {
    local source=$1 change=$2
    for side in old new; do
        mkdir -p "$work/$side"
        rm -f "$work/$side"/*
        local bin=$old
        [[ $side == new ]] && bin=$new
        (cd "$work/$side" && set +e && "$bin" "$source" "$change" out.pas out.pool >console </dev/null
            echo $? >exit)
    done
    checked=$((checked + 1))
    if ! diff -r -q "$work/old" "$work/new" >/dev/null; then
        echo "DIFFERENT: $source $change"
        diff -r -q "$work/old" "$work/new" || true
        failures=$((failures + 1))
    fi
}

for f in "$data"/*.zaq "$data"/variants/*.zaq; do
    [[ $(basename "$f") == changed.zaq ]] && continue
    compare "$f" nul
done
compare "$data/variants/changed.zaq" "$data/variants/changed.chg"
# The examples and the whole-run test cases, prepared as tests/cases.sh reads them.
source "$root/tests/cases.sh"
while read -r d; do
    prepared=$work/cases/$(basename "$(dirname "$d")")-$(basename "$d")
    prepare_case "$d" "$prepared"
    change=$(case_change "$prepared")
    [[ $change == nul ]] || change=$prepared/$change
    compare "$prepared/prog.zaq" "$change"
done < <(case_folders "$root")
echo "$checked runs compared, $failures different"
[[ $failures == 0 ]]
