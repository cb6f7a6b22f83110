#!/usr/bin/env bash
# Benchmarks rvorpex-doc on two of the generated inputs, each next to a floor
# measured in the same run, and prints the medians as Markdown tables.
#
#   bench/doc.sh     (RUNS=N timed runs per input, default 9; RVORPEX_DOC=path to time another build)
#
# Builds rvorpex-doc in Release in build-bench/, generates bench/data/ as
# bench/run.sh does when it is missing, then for each input alternates a floor run
# and an rvorpex-doc run RUNS times (wall time from the shell's clock), and runs
# rvorpex-doc three more times under /usr/bin/time -v for peak memory. The book is
# removed before each run. Goals: the commentary input within 5x of `wc -l`, the
# full-tables input within 10x of `cat`, peak memory at most 32 MB on both. The
# expansion input is run once more, for the CPU time and peak memory of phase two
# through the map (its book, time and console beside it as expansion-doc.*).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-9}
build=$root/build-bench
data=$root/bench/data

if [[ ! -x /usr/bin/time ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update >/dev/null && apt-get install -y time >/dev/null
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRVORPEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target rvorpex-doc >/dev/null
doc=${RVORPEX_DOC:-$build/rvorpex-doc} # RVORPEX_DOC=path measures another build

source bench/data.sh
bench_data "$data"
cd "$data"

TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null 2>&1; } 2>&1; }
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
max() { sort -g | tail -1; }
book() { "$doc" "$1" -o "$2.html" >"$2.console"; }
floor_wc() { wc -l "$1"; }
floor_cat() { cat "$1"; }

# bench NAME SOURCE FLOOR-LABEL FLOOR-FUNCTION: prints one line of figures.
bench() {
    local name=$1 source=$2 floor_label=$3 floor=$4
    rm -f "$name.html"
    book "$source" "$name" || {
        local code=$?
        ((code <= 1)) || { echo "rvorpex-doc failed on $source (exit $code)" >&2; exit 1; }
    }
    "$floor" "$source" >/dev/null
    local t_doc=() t_fl=() rss=()
    for ((i = 0; i < runs; i++)); do
        t_fl+=("$(timed "$floor" "$source")")
        rm -f "$name.html"
        t_doc+=("$(timed book "$source" "$name")")
    done
    for ((i = 0; i < 3; i++)); do
        rm -f "$name.html"
        /usr/bin/time -v -o "$name.time" "$doc" "$source" -o "$name.html" >"$name.console" || true
        rss+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$name.time")")
    done
    col() { printf '%s\n' "${@:2}" | awk -v k="$1" '{ print $k }' | median; }
    cpu() { printf '%s\n' "$@" | awk '{ print $2 + $3 }' | median; }
    printf '%s %s %s %s %s %s %s %s %s\n' "$name" "$(col 1 "${t_doc[@]}")" "$(col 1 "${t_fl[@]}")" \
        "$(printf '%s\n' "${rss[@]}" | max)" "$(cpu "${t_doc[@]}")" "$(cpu "${t_fl[@]}")" \
        "$(stat -c %s "$source")" "$(stat -c %s "$name.html")" "$floor_label"
}

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results=()
results+=("$(bench commentary commentary.zaq 'wc -l' floor_wc)")
results+=("$(bench tables tables.zaq 'cat' floor_cat)")
# The expansion input runs phase two through the map (118 MB of Pascal, 44 million
# tokens told): one run, for its time and peak memory only.
rm -f expansion-doc.html
/usr/bin/time -v -o expansion-doc.time "$doc" expansion.zaq -o expansion-doc.html >expansion-doc.console || true
expansion_rss=$(awk -F': ' '/Maximum resident set size/ { print $2 }' expansion-doc.time)
expansion_cpu=$(awk -F': ' '/User time/ { u = $2 } /System time/ { s = $2 } END { print u + s }' expansion-doc.time)
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "rvorpex-doc $(git -C "$root" rev-parse --short HEAD), $runs timed runs per input, $(nproc) cores;" \
    "load average $load_before before, $load_after after."
echo
printf '%s\n' "${results[@]}" | awk '
function ms(s) { return s < 1 ? sprintf("%.1f ms", s * 1000) : sprintf("%.2f s", s) }
function mb(b) { return sprintf("%.1f MB", b / 1e6) }
{
    name = $1; t = $2; f = $3; rss = $4 / 1024; cpu = $5; fcpu = $6; src = $7; html = $8
    label = $9; for (i = 10; i <= NF; i++) label = label " " $i
    ratio = t / f
    if (name == "commentary") { goal = "within 5x of wc -l"; ok = ratio <= 5 }
    if (name == "tables") { goal = "within 10x of cat"; ok = ratio <= 10 }
    printf "%s (source %s, book %s): %s\n\n", name, mb(src), mb(html), goal
    printf "| | median wall | source read | peak memory | CPU (user+sys) |\n"
    printf "|---|---|---|---|---|\n"
    printf "| rvorpex-doc | %s | %.0f MB/s | %.1f MB | %s |\n", ms(t), src / t / 1e6, rss, ms(cpu)
    printf "| floor: %s | %s | %.0f MB/s | | %s |\n", label, ms(f), src / f / 1e6, ms(fcpu)
    printf "| ratio | %.1fx | | | %.1fx |\n", ratio, (fcpu > 0 ? cpu / fcpu : 0)
    printf "\ntarget %s; peak memory at most 32 MB: %s\n\n", (ok ? "met" : "MISSED"), (rss <= 32 ? "met" : "MISSED")
}'
awk -v rss="$expansion_rss" -v cpu="$expansion_cpu" 'BEGIN {
    printf "expansion (phase two through the map, one run): CPU %.2f s, peak memory %.1f MB: %s\n",
        cpu, rss / 1024, (rss / 1024 <= 32 ? "met" : "MISSED")
}'
