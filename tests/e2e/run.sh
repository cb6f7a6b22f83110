#!/usr/bin/env bash
# End-to-end check of literate example programs: for every example folder named
# on the command line, rvorpex writes the Pascal program and the string pool in a
# scratch copy of the folder, Free Pascal compiles the program, and the program,
# run from that copy, must print expected.out byte for byte. The Pascal and pool
# files must equal expected.pas and expected.pool where the example has them;
# without expected.pool no pool file may be left.
#
# Usage: run.sh RVORPEX [--cases] FOLDER...
# An example folder holds prog.zaq, maybe fix.chg, fpc-args.txt (the compile
# command, with {tmpdir} for the compiler's output folder and {source} for the
# Pascal file), expected.out, and maybe expected.pas and expected.pool.
#
# With --cases the folders are whole-run test cases (layout in tests/cases.sh)
# that also hold fpc-args.txt and expected.out: their inputs are prepared as the
# other case runners prepare them, rvorpex runs with the case's `args` and `stdin`
# when it has them, and whatever exit code it gives, the Pascal file it wrote is
# compiled and run. Its bytes, the pool, the console and the exit code are the
# case runner's to compare (tests/cases_test.cpp).
set -u

if (($# < 2)); then
    echo "usage: $0 RVORPEX [--cases] FOLDER..." >&2
    exit 2
fi
rvorpex=$(realpath "$1")
shift
cases=false
if [[ $1 == --cases ]]; then
    cases=true
    shift
    source "$(dirname "$0")/../cases.sh" || exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rvorpex-e2e.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT

failures=0

fail() {
    echo "FAIL $name: $*"
    failures=$((failures + 1))
}

# Shows two files of CP866 text as a unified diff in UTF-8, after the first
# differing byte, so that a difference in line ends alone is still visible.
show_diff() { # expected actual
    cmp "$1" "$2" 2>&1 | sed 's/^/    /'
    diff -u --label "expected: $(basename "$1")" --label "written: $(basename "$2")" \
        <(iconv -f CP866 -t UTF-8 "$1") <(iconv -f CP866 -t UTF-8 "$2") | head -60 | sed 's/^/    /'
}

# Compares a written file with the expected one; the message names the file.
same_file() { # expected actual what
    if [[ ! -f $2 ]]; then
        fail "$3 was not written"
    elif ! cmp -s "$1" "$2"; then
        fail "$3 differs from $(basename "$1")"
        show_diff "$1" "$2"
    else
        return 0
    fi
    return 1
}

# Runs rvorpex in the scratch copy of an example and compares its files.
write_example() { # folder work
    local src=$1 work=$2 change rc
    if [[ ! -f $src/prog.zaq || ! -f $src/fpc-args.txt || ! -f $src/expected.out ]]; then
        fail "not an example folder (prog.zaq, fpc-args.txt and expected.out are needed)"
        return 1
    fi
    cp -R "$src"/. "$work"/
    rm -f "$work/prog.pas" "$work/prog.pool"

    change=nul
    [[ -f $work/fix.chg ]] && change=fix.chg
    (cd "$work" && "$rvorpex" prog.zaq "$change" prog.pas prog.pool >console.txt 2>&1)
    rc=$?
    if ((rc != 0)); then
        fail "rvorpex ended with exit code $rc (console below)"
        iconv -f CP866 -t UTF-8 "$work/console.txt" | sed 's/^/    /'
        return 1
    fi
    [[ -f $src/expected.pas ]] && same_file "$src/expected.pas" "$work/prog.pas" prog.pas
    if [[ -f $src/expected.pool ]]; then
        same_file "$src/expected.pool" "$work/prog.pool" prog.pool
    elif [[ -f $work/prog.pool ]]; then
        fail "prog.pool was written, but the example expects no pool file"
    fi
    [[ -f $work/prog.pas ]]
}

# Runs rvorpex on the prepared inputs of a case, with its arguments and typed
# input; sets pascal to the name of the Pascal file it was to write.
write_case() { # folder work
    local src=$1 work=$2 input=/dev/null
    local -a run_args
    if [[ ! -f $src/fpc-args.txt || ! -f $src/expected.out ]]; then
        fail "not a case to compile (fpc-args.txt and expected.out are needed)"
        return 1
    fi
    if ! prepare_case "$src" "$work"; then
        fail "its inputs could not be prepared"
        return 1
    fi
    if [[ -f $src/args ]]; then
        mapfile -t run_args <"$src/args"
    else
        run_args=(prog.zaq "$(case_change "$work")" prog.pas prog.pool)
    fi
    pascal=${run_args[2]:-prog.pas}
    [[ -f $src/stdin ]] && input=$src/stdin
    (cd "$work" && "$rvorpex" "${run_args[@]}" <"$input" >console.txt 2>&1)
    if [[ ! -f $work/$pascal ]]; then
        fail "rvorpex wrote no $pascal (console below)"
        iconv -f CP866 -t UTF-8 "$work/console.txt" | sed 's/^/    /'
        return 1
    fi
}

run_example() { # folder
    local src=$1 work bin word cmd=() exe rc pascal=prog.pas
    local -a args
    name=$(basename "$src")
    work=$scratch/$name/work
    bin=$scratch/$name/bin
    mkdir -p "$work" "$bin"
    if $cases; then
        write_case "$src" "$work" || return
    else
        write_example "$src" "$work" || return
    fi

    # The compile command: its words, with the two place-holders filled in.
    read -r -a args <"$src/fpc-args.txt"
    for word in "${args[@]}"; do
        word=${word//$'\r'/}
        word=${word//\{tmpdir\}/$bin}
        cmd+=("${word//\{source\}/$pascal}")
    done
    if ! command -v "${cmd[0]}" >/dev/null; then
        fail "the compiler '${cmd[0]}' is not installed (Debian package fp-compiler)"
        return
    fi
    if ! (cd "$work" && "${cmd[@]}" >compile.txt 2>&1); then
        fail "the Pascal program does not compile: ${cmd[*]}"
        grep -E 'Error|Fatal' "$work/compile.txt" | sed 's/^/    /'
        return
    fi

    exe=$bin/$(basename "$pascal" .pas)
    if [[ ! -x $exe ]]; then
        fail "the compiler left no program $exe"
        return
    fi
    (cd "$work" && timeout 20 "$exe" </dev/null >run.out 2>run.err)
    rc=$?
    ((rc == 0)) || fail "the program ended with exit code $rc"
    same_file "$src/expected.out" "$work/run.out" "the program's output" || true
    if ((rc != 0)) && [[ -s $work/run.err ]]; then sed 's/^/    /' "$work/run.err"; fi
}

for dir in "$@"; do
    before=$failures
    run_example "$dir"
    ((failures == before)) && echo "ok   $(basename "$dir")"
done

((failures == 0))
