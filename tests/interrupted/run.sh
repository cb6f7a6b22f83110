#!/usr/bin/env bash
# A run killed midway while it writes the expansion benchmark's 118 MB of Pascal,
# by each signal from outside whose default action ends the process (a request to
# stop, a timer, the end of the CPU time, a real-time signal): it dies of that
# signal, the old Pascal file and pool are left as they were, and no temporary file
# stays behind.
#
# Usage: tests/interrupted/run.sh RVORPEX BENCH-GEN-PY
set -euo pipefail
set -m # background runs keep SIGINT, as in a terminal
ulimit -c 0 # the signals that dump core leave no core file
rv=$(realpath "$1")
gen=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 -c 'import sys; sys.path.insert(0, sys.argv[1]); import gen; gen.write_expansion("expansion.zaq", 6, 10)' \
    "$(dirname "$gen")"

fail() {
    echo "interrupted: $*" >&2
    exit 1
}

# The size of the temporary Pascal file, 0 while there is none.
temporary_size() {
    local f
    for f in .prog.pas.*.tmp; do [[ -f $f ]] && stat -c %s "$f" && return; done
    echo 0
}

for signal in TERM INT HUP QUIT ALRM USR1 USR2 VTALRM PROF XCPU IO PWR RTMIN+1; do
    printf 'old Pascal\r\n' >prog.pas
    printf 'old pool\r\n' >prog.pool
    touch -t 200101020304.05 prog.pas prog.pool
    cp -p prog.pas old.pas
    cp -p prog.pool old.pool
    "$rv" expansion.zaq nul prog.pas prog.pool >console </dev/null &
    pid=$!
    # Midway: once a few megabytes are written, long before the end.
    for ((i = 0; i < 1000; i++)); do
        (($(temporary_size) > 4000000)) && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    (($(temporary_size) > 4000000)) || fail "SIG$signal: the run wrote no temporary file in time"
    kill -"$signal" "$pid"
    code=0
    wait "$pid" || code=$?
    expected=$((128 + $(kill -l "$signal")))
    [[ $code == "$expected" ]] || fail "SIG$signal: exit status $code, expected $expected"
    cmp -s prog.pas old.pas || fail "SIG$signal: the old Pascal file was changed"
    cmp -s prog.pool old.pool || fail "SIG$signal: the old pool was changed"
    [[ $(stat -c %Y prog.pas) == "$(stat -c %Y old.pas)" ]] || fail "SIG$signal: the Pascal file's date moved"
    left=$(find . -name '.*.tmp')
    [[ -z $left ]] || fail "SIG$signal: left behind: $left"
    echo "ok   SIG$signal"
done
