#!/usr/bin/env bash
# Benchmarks rvorpex-lsp on the full-tables input and on examples/propis (the size
# users have) and prints a Markdown table: rvorpex's own run, the server's analysis
# after an edit (text in, diagnostics out, JSON included), definition and hover
# latency after it, and peak memory with three copies open.
#
#   bench/lsp.sh     (RUNS=N timed runs per input, default 9)
#
# Builds rvorpex and rvorpex-lsp in Release in build-bench/ and generates bench/data/
# as bench/run.sh does when it is missing. Goals: the analysis within 4x of rvorpex's
# run on the full-tables input, an answer under 5 ms, peak memory at most 64 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-bench
data=$root/bench/data

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DRVORPEX_TESTS=OFF >/dev/null
cmake --build "$build" -j2 --target rvorpex rvorpex-lsp >/dev/null

source bench/data.sh
bench_data "$data"

python3 bench/lsp.py "$build/rvorpex-lsp" "$build/rvorpex" "$data/tables.zaq" "$root/examples/propis/prog.zaq"
