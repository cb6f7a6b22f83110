#!/usr/bin/env bash
# End-to-end check of literate example programs: for every example folder named
# on the command line, rvorpex writes the Pascal program and the string pool in a
# scratch copy of the folder, Free Pascal compiles the program, and the program,
# run from that copy, must print expected.out byte for byte. The Pascal and pool
# files must equal expected.pas and expected.pool where the example has them;
# without expected.pool no pool file may be left.
#
# Usage: run.sh RVORPEX EXAMPLE_DIR...
# An example folder holds prog.zaq, maybe fix.chg, fpc-args.txt (the compile
# command, with {tmpdir} for the compiler's output folder and {source} for the
# Pascal file), expected.out, and maybe expected.pas and expected.pool.
set -u

if (($# < 2)); then
    echo "usage: $0 RVORPEX EXAMPLE_DIR..." >&2
    exit 2
fi
rvorpex=$(realpath "$1")
shift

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

run_example() { # folder
    local src=$1 work bin change args word cmd=() exe rc
    name=$(basename "$src")
    work=$scratch/$name/work
    bin=$scratch/$name/bin
    if [[ ! -f $src/prog.zaq || ! -f $src/fpc-args.txt || ! -f $src/expected.out ]]; then
        fail "not an example folder (prog.zaq, fpc-args.txt and expected.out are needed)"
        return
    fi
    mkdir -p "$work" "$bin"
    cp -R "$src"/. "$work"/
    rm -f "$work/prog.pas" "$work/prog.pool"

    change=nul
    [[ -f $work/fix.chg ]] && change=fix.chg
    (cd "$work" && "$rvorpex" prog.zaq "$change" prog.pas prog.pool >console.txt 2>&1)
    rc=$?
    if ((rc != 0)); then
        fail "rvorpex ended with exit code $rc (console below)"
        iconv -f CP866 -t UTF-8 "$work/console.txt" | sed 's/^/    /'
        return
    fi
    [[ -f $src/expected.pas ]] && same_file "$src/expected.pas" "$work/prog.pas" prog.pas
    if [[ -f $src/expected.pool ]]; then
        same_file "$src/expected.pool" "$work/prog.pool" prog.pool
    elif [[ -f $work/prog.pool ]]; then
        fail "prog.pool was written, but the example expects no pool file"
    fi
    [[ -f $work/prog.pas ]] || return

    # The compile command: its words, with the two place-holders filled in.
    read -r -a args <"$src/fpc-args.txt"
    for word in "${args[@]}"; do
        word=${word//$'\r'/}
        word=${word//\{tmpdir\}/$bin}
        cmd+=("${word//\{source\}/prog.pas}")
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

    exe=$bin/prog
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
