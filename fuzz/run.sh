#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for the
# given number of seconds (default 60), one after the other, on top of the
# committed seeds (fuzz/corpus/TARGET), the examples and the whole-run test cases.
# New inputs go to fuzz/corpus-work/TARGET, which later runs go on from; a crash,
# sanitizer report, leak or a run longer than one second leaves its input there
# as crash-*, leak-* or timeout-* and ends the script with a failure.
#
#   fuzz/run.sh [seconds] [target...]      targets: fuzz_run fuzz_output fuzz_doc fuzz_lsp
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
((${#targets[@]})) || targets=(fuzz_run fuzz_output fuzz_doc fuzz_lsp)

CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DRVORPEX_FUZZ=ON -DRVORPEX_TESTS=OFF >/dev/null
cmake --build build-fuzz -j2 --target "${targets[@]}"

work=fuzz/corpus-work
mkdir -p "$work"

# Whole runs start from every source of the examples and test cases; a change
# file goes after a NUL byte.
seeds="$work/seeds"
rm -rf "$seeds"
mkdir -p "$seeds"
source tests/cases.sh
while read -r dir; do
    name=$(echo "$dir" | tr -c 'A-Za-z0-9\n' '_')
    prepared=$work/prepared
    rm -rf "$prepared"
    prepare_case "$dir" "$prepared" || continue
    {
        cat "$prepared/prog.zaq"
        if [[ -f $prepared/fix.chg ]]; then
            printf '\0'
            cat "$prepared/fix.chg"
        fi
    } >"$seeds/$name"
done < <(case_folders .)
rm -rf "$work/prepared"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
    mkdir -p "$work/$target"
    extra=()
    [[ -d fuzz/corpus/$target ]] && extra+=("fuzz/corpus/$target")
    [[ $target == fuzz_run || $target == fuzz_doc ]] && extra+=("$seeds")
    # rvorpex-doc reads the same inputs as rvorpex: the whole-run seeds serve both.
    [[ $target == fuzz_doc ]] && extra+=(fuzz/corpus/fuzz_run)
    echo "== $target for ${seconds}s"
    build-fuzz/fuzz/"$target" -max_total_time="$seconds" -timeout=1 -rss_limit_mb=2048 \
        -dict=fuzz/zaq.dict -print_final_stats=1 -artifact_prefix="$work/$target-" \
        "$work/$target" "${extra[@]}"
done
