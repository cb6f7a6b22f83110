#!/usr/bin/env bash
# Free Pascal's messages in source terms: copies of two examples, each with a fault
# put in, go through rvorpex, `fpc -Mtp` and `rvorpex-doc --messages`; each message
# must land on the line and column of the fault, with the source's spelling.
#
# Usage: messages.sh RVORPEX RVORPEX-DOC EXAMPLES
# Exits 77 (skipped) when fpc is missing.
set -u

if (($# != 3)); then
    echo "usage: $0 RVORPEX RVORPEX-DOC EXAMPLES" >&2
    exit 2
fi
rvorpex=$(realpath "$1")
doc=$(realpath "$2")
examples=$(realpath "$3")
command -v fpc >/dev/null || {
    echo "fpc is missing: skipped"
    exit 77
}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/rvorpex-messages.XXXXXX") || exit 2
trap 'rm -rf "$scratch"' EXIT
failures=0

# Replaces the first `from` in a CP866 file by `to` (both UTF-8).
put_fault() { # file from to
    python3 - "$@" <<'EOF'
import sys
name, old, new = sys.argv[1:]
text = open(name, 'rb').read().decode('cp866')
assert old in text, old
open(name, 'wb').write(text.replace(old, new, 1).encode('cp866'))
EOF
}

# Runs one faulty copy and looks for the expected line (UTF-8) in the answer.
check() { # name change-or-nul pascal expected
    local name=$1 change=$2 pascal=$3 expected=$4 work=$scratch/$1
    (
        cd "$work" || exit 1
        "$rvorpex" prog.zaq "$change" "$pascal" >rvorpex.txt 2>&1
        fpc -Mtp "$pascal" >fpc.txt 2>&1
        RVORPEX_CONSOLE=utf-8 "$doc" --messages prog.zaq "$change" <fpc.txt >messages.txt
    )
    if ! grep -qxF -- "$expected" "$work/messages.txt"; then
        echo "FAIL $name: no line"
        echo "    $expected"
        echo "  in:"
        sed 's/^/    /' "$work/messages.txt"
        failures=$((failures + 1))
    else
        echo "ok $name: $expected"
    fi
}

# An unknown Cyrillic identifier inside a macro's use.
mkdir "$scratch/hello" && cp "$examples/hello/prog.zaq" "$scratch/hello/"
put_fault "$scratch/hello/prog.zaq" "квадрат(число): 4" "квадрат(нетакой): 4"
check hello nul prog.pas \
    'prog.zaq:24:29: Error: Identifier not found "нетакой" (модуль 3 <Напечатать квадраты>)'

# A type error in a line of the change file; the Pascal file is named for it.
mkdir "$scratch/life" && cp "$examples/life/prog.zaq" "$examples/life/fix.chg" "$scratch/life/"
put_fault "$scratch/life/fix.chg" "живых := 0;" "живых := 'нуль';"
check life fix.chg fix.pas \
    'fix.chg:51:10: Error: Incompatible types: got "Constant String" expected "SmallInt" (модуль 13 <Напечатать число живых клеток>)'

((failures == 0))
