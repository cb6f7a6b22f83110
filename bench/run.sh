#!/usr/bin/env bash
# Benchmarks rvorpex on three generated inputs, each next to a floor measured
# in the same run, and prints the medians as Markdown tables.
#
#   bench/run.sh     (RUNS=N timed runs per input, default 9; RVORPEX=path to time another build)
#
# Builds rvorpex in Release in build-bench/, generates bench/data/ when it is
# missing or the generator changed, then for each input alternates a floor run
# and an rvorpex run RUNS times (wall time from the shell's clock), and runs
# rvorpex three more times under /usr/bin/time -v for peak memory and CPU time.
# Every output file is removed before each run, so rvorpex and cat both write
# new files.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-9}
build=$root/build-bench
data=$root/bench/data

# ---------------------------------------------------------------- tools

if [[ ! -x /usr/bin/time ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update >/dev/null && apt-get install -y time >/dev/null
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRVORPEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target rvorpex rvorpex_core >/dev/null
rv=${RVORPEX:-$build/rvorpex} # RVORPEX=path measures another build
"${CXX:-g++}" -std=c++20 -O2 -Isrc bench/fill.cpp "$build/librvorpex_core.a" -o "$build/fill"

source bench/data.sh
bench_data "$data"
cd "$data"

# ---------------------------------------------------------------- helpers

# Times one command with the shell's own clock: prints wall, user and system
# seconds, to the millisecond. Output files are removed before, not while, timing.
TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null 2>&1; } 2>&1; }

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
max() { sort -g | tail -1; }

clean() { rm -f "$1.pas" "$1.pool" copy.pas; }
rvorpex() { "$rv" "$1" nul "$2.pas" "$2.pool" >"$2.console"; }
floor_wc() { wc -l "$1"; }
floor_cat() { cat "$1"; }
floor_copy() { cat "$1" >copy.pas; }

# bench NAME SOURCE FLOOR-LABEL FLOOR-FUNCTION FLOOR-FILE: prints one line of figures.
bench() {
    local name=$1 source=$2 floor_label=$3 floor=$4 floor_file=$5
    clean "$name"
    rvorpex "$source" "$name" || {
        echo "rvorpex failed on $source (exit $?)" >&2
        exit 1
    }
    cp "$name.pas" produced.pas # what the floor of the expansion copies
    "$floor" "$floor_file" >/dev/null # warms the page cache for both
    local t_rv=() t_fl=() rss=()
    for ((i = 0; i < runs; i++)); do
        clean "$name"
        t_fl+=("$(timed "$floor" "$floor_file")")
        clean "$name"
        t_rv+=("$(timed rvorpex "$source" "$name")")
    done
    for ((i = 0; i < 3; i++)); do
        clean "$name"
        /usr/bin/time -v -o "$name.time" "$rv" "$source" nul "$name.pas" "$name.pool" >"$name.console"
        rss+=("$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$name.time")")
    done
    col() { printf '%s\n' "${@:2}" | awk -v k="$1" '{ print $k }' | median; }
    cpu() { printf '%s\n' "$@" | awk '{ print $2 + $3 }' | median; }
    printf '%s %s %s %s %s %s %s %s %s\n' "$name" "$(col 1 "${t_rv[@]}")" "$(col 1 "${t_fl[@]}")" \
        "$(printf '%s\n' "${rss[@]}" | max)" "$(cpu "${t_rv[@]}")" "$(cpu "${t_fl[@]}")" \
        "$(stat -c %s "$source")" "$(stat -c %s "$name.pas")" "$floor_label"
}

# ---------------------------------------------------------------- runs

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
results=()
results+=("$(bench commentary commentary.zaq 'wc -l' floor_wc commentary.zaq)")
results+=("$(bench tables tables.zaq 'cat' floor_cat tables.zaq)")
results+=("$(bench expansion expansion.zaq 'cat to a new file' floor_copy produced.pas)")
rm -f copy.pas produced.pas
startup=()
for ((i = 0; i < runs; i++)); do startup+=("$(timed /bin/true)"); done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# ---------------------------------------------------------------- report

echo "rvorpex $(git -C "$root" rev-parse --short HEAD), $runs timed runs per input, $(nproc) cores;" \
    "load average $load_before before, $load_after after."
printf '%s\n' "${startup[@]}" | awk '{ print $1 }' | median |
    awk '{ printf "Starting a process (/bin/true) takes %.1f ms of wall time here.\n", $1 * 1000 }'
echo
echo "Table fill after the full-tables run:"
"$build/fill" tables.zaq fill.pas fill.pool | sed 's/^/    /'
echo
printf '%s\n' "${results[@]}" | awk '
function ms(s) { return s < 1 ? sprintf("%.1f ms", s * 1000) : sprintf("%.2f s", s) }
function mb(b) { return sprintf("%.1f MB", b / 1e6) }
{
    name = $1; t = $2; f = $3; rss = $4 / 1024; cpu = $5; fcpu = $6; src = $7; pas = $8
    label = $9; for (i = 10; i <= NF; i++) label = label " " $i
    bytes = (name == "expansion") ? pas : src
    what = (name == "expansion") ? "Pascal written" : "source read"
    ratio = t / f
    if (name == "commentary") { goal = "within 5x of wc -l"; ok = ratio <= 5 }
    if (name == "tables") { goal = "within 10 ms and 10x of cat"; ok = t <= 0.010 && ratio <= 10 }
    if (name == "expansion") { goal = "at least 100 MB/s, within 15x of cat"; ok = bytes / t >= 100e6 && ratio <= 15 }
    printf "%s (source %s, Pascal %s): %s\n\n", name, mb(src), mb(pas), goal
    printf "| | median wall | %s | peak memory | CPU (user+sys) |\n", what
    printf "|---|---|---|---|---|\n"
    printf "| rvorpex | %s | %.0f MB/s | %.1f MB | %s |\n", ms(t), bytes / t / 1e6, rss, ms(cpu)
    printf "| floor: %s | %s | %.0f MB/s | | %s |\n", label, ms(f), bytes / f / 1e6, ms(fcpu)
    printf "| ratio | %.1fx | | | %.1fx |\n", ratio, (fcpu > 0 ? cpu / fcpu : 0)
    printf "\ntarget %s; peak memory at most 8 MB: %s\n\n", (ok ? "met" : "MISSED"), (rss <= 8 ? "met" : "MISSED")
}'
