#!/usr/bin/env bash
# Benchmarks rvorpex-doc --messages on 10,000 compiler messages about the Pascal
# file of the full-tables input, and prints the median as a Markdown table.
#
#   bench/messages.sh     (RUNS=N timed runs, default 9; RVORPEX_DOC=path to time another build)
#
# Builds rvorpex and rvorpex-doc in Release in build-bench/, writes the Pascal file
# of bench/data/tables.zaq into a scratch folder, makes 10,000 messages in Free
# Pascal's form spread over its lines (every third one naming a word of the line),
# and times `rvorpex-doc --messages` on them; three more runs under /usr/bin/time -v
# give peak memory. Goals: under 1 s, peak memory at most 32 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-9}
count=10000
build=$root/build-bench
data=$root/bench/data

if [[ ! -x /usr/bin/time ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update >/dev/null && apt-get install -y time >/dev/null
fi
[[ -f $data/tables.zaq ]] || { echo "bench/data/tables.zaq is missing: run bench/run.sh" >&2; exit 1; }
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRVORPEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target rvorpex rvorpex-doc >/dev/null
doc=${RVORPEX_DOC:-$build/rvorpex-doc}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rvorpex-bench-messages.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp "$data/tables.zaq" "$scratch/"
cd "$scratch"
"$build/rvorpex" tables.zaq nul tables.pas tables.pool >/dev/null || true
# The messages: line L of the Pascal file, the column of its second word.
awk -v n="$count" '
{ line[NR] = $0 }
END {
    for (k = 0; k < n; k++) {
        l = 1 + (k * 7919) % NR
        s = line[l]; c = match(s, /[;:=,]/); if (c == 0) c = 1
        w = substr(s, 1, 24); gsub(/[^a-z_].*/, "", w)
        if (k % 3 == 0 && w != "") printf "tables.pas(%d,%d) Error: Identifier not found \"%s\"\n", l, c, toupper(w)
        else printf "tables.pas(%d,%d) Warning: Local variable does not seem to be initialized\n", l, c
        if (k % 5 == 0) print "Compiling something else"
    }
}' tables.pas >fpc.txt
messages() { "$doc" --messages tables.zaq <fpc.txt >answer.txt; }
messages
located=$(grep -a '^tables\.zaq:' answer.txt | grep -avc ': note: ' || true)

TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null 2>&1; } 2>&1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
times=() rss=()
for ((i = 0; i < runs; i++)); do times+=("$(timed messages)"); done
for ((i = 0; i < 3; i++)); do
    /usr/bin/time -v -o time.txt "$doc" --messages tables.zaq <fpc.txt >/dev/null || true
    rss+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' time.txt)")
done
wall=$(printf '%s\n' "${times[@]}" | awk '{ print $1 }' | median)
cpu=$(printf '%s\n' "${times[@]}" | awk '{ print $2 + $3 }' | median)
peak=$(printf '%s\n' "${rss[@]}" | sort -g | tail -1)

echo "rvorpex-doc --messages $(git -C "$root" rev-parse --short HEAD), $runs timed runs, $(nproc) cores;" \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)."
echo
echo "$count messages on tables.pas ($(wc -l <tables.pas) lines), $located of them placed in tables.zaq:"
echo
echo "| | median wall | peak memory | CPU (user+sys) |"
echo "|---|---|---|---|"
awk -v t="$wall" -v m="$peak" -v c="$cpu" 'BEGIN {
    printf "| rvorpex-doc --messages | %.0f ms | %.1f MB | %.0f ms |\n\n", t * 1000, m / 1024, c * 1000
    printf "target under 1 s: %s; peak memory at most 32 MB: %s\n", (t < 1 ? "met" : "MISSED"), (m / 1024 <= 32 ? "met" : "MISSED")
}'
