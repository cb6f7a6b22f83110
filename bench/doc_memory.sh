#!/usr/bin/env bash
# rvorpex-doc's memory benchmark: peak memory, time and book size on three
# generated sources of the shapes that once grew out of proportion, each beside
# rvorpex on the same source.
#
#   bench/doc_memory.sh     (MB=size of the two large sources, default 10;
#                            RVORPEX_DOC, RVORPEX: paths of other builds to measure)
#
# Builds both programs in Release in build-bench/, writes the sources with
# bench/doc_memory.py into build-bench/doc-memory/ (not committed), runs each
# program once under /usr/bin/time -v per source and prints a Markdown table.
# Goals: peak memory of rvorpex-doc at most 32 MB, at most 40 bytes of book per
# byte of source.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-bench
data=$build/doc-memory
mb=${MB:-10}

if [[ ! -x /usr/bin/time ]]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update >/dev/null && apt-get install -y time >/dev/null
fi
if [[ -z ${RVORPEX_DOC:-} || -z ${RVORPEX:-} ]]; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRVORPEX_TESTS=OFF >/dev/null
    cmake --build "$build" -j2 --target rvorpex rvorpex-doc >/dev/null
fi
doc=$(realpath "${RVORPEX_DOC:-$build/rvorpex-doc}")
rv=$(realpath "${RVORPEX:-$build/rvorpex}")

mkdir -p "$data"
python3 bench/doc_memory.py --out "$data" --mb "$mb"
cd "$data"

# measure PROGRAM ARGS...: "seconds peak-kB exit-code"
measure() {
    local code=0
    /usr/bin/time -f '%e %M' -o run.time "$@" >run.console 2>&1 || code=$?
    echo "$(cat run.time | tail -1) $code"
}

echo "| source | size | rvorpex: time, peak | rvorpex-doc: time, peak | book | book per byte | exit |"
echo "|---|---|---|---|---|---|---|"
for name in modules assembler aliases; do
    src=$name.zaq
    read -r t_rv m_rv _ <<<"$(measure "$rv" "$src" nul "$name.pas" "$name.pool")"
    rm -f "$name.html"
    read -r t_doc m_doc code <<<"$(measure "$doc" "$src" -o "$name.html")"
    size=$(stat -c %s "$src")
    book=$(stat -c %s "$name.html")
    awk -v n="$name" -v s="$size" -v tr="$t_rv" -v mr="$m_rv" -v td="$t_doc" -v md="$m_doc" \
        -v b="$book" -v c="$code" 'BEGIN {
        printf "| %s | %.2f MB | %.2f s, %.1f MB | %.2f s, %.1f MB%s | %.1f MB | %.1f%s | %d |\n",
            n, s / 1e6, tr, mr / 1024, td, md / 1024, (md / 1024 > 32 ? " (over 32 MB)" : ""),
            b / 1e6, b / s, (b / s > 40 ? " (over 40)" : ""), c }'
    rm -f "$name.html" "$name.pas" "$name.pool"
done
