#!/usr/bin/env bash
# The Windows build under Wine: builds rvorpex natively and as rvorpex.exe with
# MinGW-w64, runs both on every example and every whole-run fixture (the .exe
# under Wine, with Windows-1251 as its ANSI code page), and checks that the two
# runs leave the same files with the same bytes, write the same console bytes and
# end with the same exit code. rvorpex-doc.exe is compared the same way on
# --where and --messages.
#
# Fixtures are folders in the format of tests/cases (see tests/cases_test.cpp),
# taken from tests/cases and from tests/windows/cases: every file of a folder is
# copied into the run folder except `args`, `stdin` and `expected.*`; NAME.utf8 is
# copied as NAME converted to CP866. `args` holds the arguments one a line
# (without it: prog.zaq, fix.chg or nul, prog.pas, prog.pool); `stdin` what is
# typed; `expected.exit` the exit code both runs must give; `expected.kept` the
# files (one a line) that both runs must leave untouched, date included. No run
# may leave a temporary file (.NAME.XXXXXX.tmp) behind. A few fixtures that need
# Cyrillic file names, hard links or symbolic links are made by this script.
# Cases of tests/cases named in tests/windows/native-only are skipped.
#
# Usage: tests/windows/run.sh [work folder, default build-wine]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
work=$(mkdir -p "${1:-build-wine}" && cd "${1:-build-wine}" && pwd)
shared=$root/../shared
step_limit=600 # seconds for one build or install step
run_limit=60   # seconds for one run under Wine

say() { printf '%s\n' "$*"; }
die() {
    say "windows: $*" >&2
    exit 1
}

# ---------------------------------------------------------------- tools

packages=(cmake g++ make g++-mingw-w64-x86-64 wine wine64 locales)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if ((${#missing[@]})); then
    say "windows: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    timeout "$step_limit" apt-get update -q >"$work/apt.log" 2>&1 ||
        die "apt-get update failed, see $work/apt.log"
    timeout "$step_limit" apt-get install -y -q --no-install-recommends "${missing[@]}" \
        >>"$work/apt.log" 2>&1 || die "apt-get install failed, see $work/apt.log"
fi

# ---------------------------------------------------------------- builds

build() { # build NAME cmake-options...
    local name=$1
    shift
    say "windows: building $name"
    {
        timeout "$step_limit" cmake -S "$root" -B "$work/$name" -DRVORPEX_TESTS=OFF "$@" &&
            timeout "$step_limit" cmake --build "$work/$name" -j2
    } >"$work/$name.log" 2>&1 || {
        tail -n 40 "$work/$name.log" >&2
        die "the $name build failed"
    }
}
build native
build windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake"
native_exe=$work/native/rvorpex
windows_exe=$work/windows/rvorpex.exe
native_doc=$work/native/rvorpex-doc
windows_doc=$work/windows/rvorpex-doc.exe
[[ -x $native_exe && -f $windows_exe ]] || die "a build left no program"
[[ -x $native_doc && -f $windows_doc ]] || die "a build left no rvorpex-doc"
# Linked statically: the .exe imports no DLL of the compiler's own (libstdc++, libgcc, ...).
imports=$(x86_64-w64-mingw32-objdump -p "$windows_exe" | sed -n 's/^\s*DLL Name: //p')
say "windows: rvorpex.exe imports" $imports
if grep -qi '^lib' <<<"$imports"; then die "rvorpex.exe is not linked statically"; fi
# rvorpex-lsp.exe too, where nlohmann-json is there to build it.
lsp_exe=$work/windows/rvorpex-lsp.exe
if [[ -f $lsp_exe ]] &&
    x86_64-w64-mingw32-objdump -p "$lsp_exe" | sed -n 's/^\s*DLL Name: //p' | grep -qi '^lib'; then
    die "rvorpex-lsp.exe is not linked statically"
fi

# ---------------------------------------------------------------- Wine

# A private prefix, no display, no debug output, no offer to install Mono or
# Gecko. The Russian locale (in Windows-1251, made here without touching the
# system's locales) gives the .exe the ANSI code page 1251, and makes Wine map
# file names to the same bytes on disk that the native program uses.
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export HOME=${HOME:-$work}
unset DISPLAY WAYLAND_DISPLAY
locales=$work/locale
if [[ ! -d $locales/ru_RU.CP1251 ]]; then
    mkdir -p "$locales"
    localedef -i ru_RU -f CP1251 "$locales/ru_RU.CP1251" >"$work/localedef.log" 2>&1 ||
        [[ -d $locales/ru_RU.CP1251 ]] || die "localedef failed, see $work/localedef.log"
fi
wine_env=(env LOCPATH="$locales" LC_ALL=ru_RU.CP1251)
# The native program runs in the same locale: its character set is Windows-1251, not
# UTF-8, so it too holds file names in Windows-1251 and converts typed ones from CP866.
# Its console text goes to a file, so it is CP866 unless RVORPEX_CONSOLE forces UTF-8.
unset RVORPEX_CONSOLE

stop_wine() { "${wine_env[@]}" timeout 30 wineserver -k >/dev/null 2>&1 || true; }
trap stop_wine EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    say "windows: making the Wine prefix"
    "${wine_env[@]}" timeout "$step_limit" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 ||
        die "wineboot failed, see $work/wineboot.log"
fi
# One server for all the runs, ended when the script ends.
"${wine_env[@]}" wineserver -p >/dev/null 2>&1 </dev/null || true

# ---------------------------------------------------------------- one comparison

runs=$work/runs
rm -rf "$runs"
mkdir -p "$runs"
passed=0
failed=0
skipped=0
failures=()
native_only=$(sed 's/#.*//' tests/windows/native-only 2>/dev/null | tr -s ' \t' '\n\n')

# The program that compare() runs: rvorpex, or rvorpex-doc when set to "doc".
program=rvorpex

# Runs the program of one side in its folder: run_side SIDE CASE-FOLDER ARGS...
run_side() {
    local side=$1 dir=$2
    shift 2
    local code=0 input=/dev/null native=$native_exe windows=$windows_exe
    [[ $program == doc ]] && native=$native_doc windows=$windows_doc
    [[ -f $dir/stdin ]] && input=$dir/stdin
    if [[ $side == native ]]; then
        (cd "$dir/native" && "${wine_env[@]}" timeout "$run_limit" "$native" "$@") \
            <"$input" >"$dir/native.console" 2>"$dir/native.stderr" || code=$?
    else
        (cd "$dir/windows" && "${wine_env[@]}" timeout -k 5 "$run_limit" wine "$windows" "$@") \
            <"$input" >"$dir/windows.console" 2>"$dir/windows.stderr" || code=$?
    fi
    echo "$code" >"$dir/$side.exit"
}

# Shows what differs between the two runs of a case.
explain() {
    local dir=$1
    say "  native exit $(cat "$dir/native.exit"), windows exit $(cat "$dir/windows.exit")"
    diff -r "$dir/native" "$dir/windows" | head -n 20 | sed 's/^/  /' || true
    if ! cmp -s "$dir/native.console" "$dir/windows.console"; then
        say "  console, native | windows (as UTF-8):"
        diff <(iconv -f CP866 -t UTF-8 "$dir/native.console") \
            <(iconv -f CP866 -t UTF-8 "$dir/windows.console") | head -n 20 | sed 's/^/  /' || true
    fi
    if [[ -s $dir/windows.stderr ]]; then
        say "  Wine said:"
        head -n 10 "$dir/windows.stderr" | sed 's/^/  /'
    fi
}

# Files of the case folder that the runs must leave untouched (set by fixture()).
kept=()
# A date in the past for the kept files, so that a rewrite shows.
past=200101020304.05

# The first kept file whose date differs from the past date; "" when none does.
moved_date() {
    local side=$1 f
    for f in "${kept[@]}"; do
        [[ $(date -r "$side/$f" +%Y%m%d%H%M.%S 2>/dev/null) == "$past" ]] || {
            echo "$f"
            return
        }
    done
}

# Runs both programs on a prepared case folder (inputs in $dir/native, a copy
# made for Windows) and compares: compare NAME EXPECTED-EXIT ARGS...
compare() {
    local name=$1 expected=$2 dir=$runs/$1
    shift 2
    local f
    for f in "${kept[@]}"; do touch -h -t "$past" "$dir/native/$f"; done
    cp -a "$dir/native" "$dir/windows"
    run_side native "$dir" "$@"
    run_side windows "$dir" "$@"
    local why= left moved
    left=$(find "$dir/native" "$dir/windows" -name '.*.tmp' | head -n 1)
    if [[ $(cat "$dir/windows.exit") == 124 || $(cat "$dir/windows.exit") == 137 ]]; then
        why="the Windows run timed out"
    elif [[ $(cat "$dir/native.exit") != "$(cat "$dir/windows.exit")" ]]; then
        why="exit codes differ"
    elif ! cmp -s "$dir/native.console" "$dir/windows.console"; then
        why="console bytes differ"
    elif ! diff -r -q "$dir/native" "$dir/windows" >/dev/null 2>&1; then
        why="files differ"
    elif [[ -n $expected && $(cat "$dir/native.exit") != "$expected" ]]; then
        why="exit code $(cat "$dir/native.exit"), expected $expected"
    elif [[ -n $left ]]; then
        why="a temporary file was left: ${left#"$dir"/}"
    elif moved=$(moved_date "$dir/native") && [[ -n $moved ]]; then
        why="the native run touched $moved"
    elif moved=$(moved_date "$dir/windows") && [[ -n $moved ]]; then
        why="the Windows run touched $moved"
    fi
    kept=()
    if [[ -z $why ]]; then
        passed=$((passed + 1))
        say "ok   $name"
    else
        failed=$((failed + 1))
        failures+=("$name")
        say "FAIL $name: $why"
        explain "$dir"
    fi
}

# A fixture folder: copies its inputs (tests/cases.sh), reads its arguments, compares.
source "$root/tests/cases.sh"
fixture() { # fixture NAME FOLDER
    local name=$1 src=$2 dir=$runs/$1
    prepare_case "$src" "$dir/native" || die "$src holds a file not convertible to CP866"
    local change
    change=$(case_change "$dir/native")
    [[ -f $src/stdin ]] && cp "$src/stdin" "$dir/stdin"
    local args=(prog.zaq "$change" prog.pas prog.pool)
    [[ -f $src/args ]] && mapfile -t args <"$src/args"
    local expected=
    [[ -f $src/expected.exit ]] && expected=$(head -n 1 "$src/expected.exit")
    [[ -f $src/expected.kept ]] && mapfile -t kept <"$src/expected.kept"
    compare "$name" "$expected" "${args[@]}"
}

# ---------------------------------------------------------------- the cases

say "windows: comparing the native and the Windows runs"
for ex in "$root"/examples/*/ "$shared"/examples/*/; do
    [[ -f $ex/prog.zaq ]] || continue
    ex=${ex%/}
    name=example-${ex##*/}
    mkdir -p "$runs/$name/native"
    cp "$ex/prog.zaq" "$runs/$name/native/"
    change=nul
    [[ -f $ex/fix.chg ]] && cp "$ex/fix.chg" "$runs/$name/native/" && change=fix.chg
    compare "$name" 0 prog.zaq "$change" prog.pas prog.pool
done

for src in "$root"/tests/cases/*/ "$root"/tests/windows/cases/*/; do
    [[ -d $src ]] || continue
    src=${src%/}
    case $src in
        */tests/cases/*)
            if grep -qxF -- "${src##*/}" <<<"$native_only"; then
                skipped=$((skipped + 1))
                say "skip case-${src##*/} (native only)"
            else
                fixture "case-${src##*/}" "$src"
            fi
            ;;
        *) fixture "fixture-${src##*/}" "$src" ;;
    esac
done

# Cyrillic file names: Windows-1251 on the command line and on disk, CP866 when
# typed at the prompts.
win1251() { printf '%s' "$1" | iconv -f UTF-8 -t CP1251; }
cp866() { printf '%s' "$1" | iconv -f UTF-8 -t CP866; }
source_text=$(cp866 "$(printf '@* Имена.\n@p program names;\nbegin writeln("имена") end.\n')")

mkdir -p "$runs/cyrillic-names/native"
printf '%s\n' "$source_text" >"$runs/cyrillic-names/native/$(win1251 Программа).zaq"
printf 'old\r\n' >"$runs/cyrillic-names/native/$(win1251 Программа).pas" # to be replaced
compare cyrillic-names 0 "$(win1251 Программа)" nul

mkdir -p "$runs/cyrillic-missing-names/native"
printf '%s\n' "$source_text" >"$runs/cyrillic-missing-names/native/prog.zaq"
compare cyrillic-missing-names 2 prog.zaq "$(win1251 Исправления)"

mkdir -p "$runs/cyrillic-missing-source/native"
compare cyrillic-missing-source 11 "$(win1251 Нет-такого-ЁЁ)"

mkdir -p "$runs/cyrillic-prompts/native"
printf '%s\n' "$source_text" >"$runs/cyrillic-prompts/native/$(win1251 Ёлка).zaq"
printf '%s\r\nNUL\r\n' "$(cp866 Ёлка)" >"$runs/cyrillic-prompts/stdin"
compare cyrillic-prompts 0

# An output file that is an input under another name: a hard link.
mkdir -p "$runs/output-over-input/native"
printf '%s\n' "$source_text" >"$runs/output-over-input/native/prog.zaq"
ln "$runs/output-over-input/native/prog.zaq" "$runs/output-over-input/native/prog.pas"
# (cp -a keeps the link in the Windows copy.)
compare output-over-input 3 prog.zaq nul

# A pool file that is the Pascal file under another name: a hard link to an existing one.
mkdir -p "$runs/outputs-same-file/native"
printf '%s\n' "$source_text" >"$runs/outputs-same-file/native/prog.zaq"
printf 'old program\r\n' >"$runs/outputs-same-file/native/prog.pas"
ln "$runs/outputs-same-file/native/prog.pas" "$runs/outputs-same-file/native/prog.pool"
compare outputs-same-file 3 prog.zaq nul

# Checks both sides of a case that compared equal: holds NAME WHAT TEST ARGS...,
# where TEST FOLDER ARGS... must succeed in the native and the Windows folder.
holds() {
    local name=$1 what=$2 side
    shift 2
    [[ " ${failures[*]} " == *" $name "* ]] && return
    for side in native windows; do
        "$@" "$runs/$name/$side" && continue
        passed=$((passed - 1))
        failed=$((failed + 1))
        failures+=("$name")
        say "FAIL $name: the $side run $what"
        return
    done
}
is_new_pascal() { [[ $(head -c 4 "$1") == "{1:}" ]]; }

# An output with a second hard link is written in place: both names show the new bytes.
both_names_new() { is_new_pascal "$1/prog.pas" && cmp -s "$1/prog.pas" "$1/second.pas"; }
mkdir -p "$runs/hard-linked-output/native"
printf '%s\n' "$source_text" >"$runs/hard-linked-output/native/prog.zaq"
printf 'old\r\n' >"$runs/hard-linked-output/native/prog.pas"
ln "$runs/hard-linked-output/native/prog.pas" "$runs/hard-linked-output/native/second.pas"
compare hard-linked-output 0 prog.zaq nul
holds hard-linked-output "broke the hard link" both_names_new

# An output that is a symbolic link: the file it names is replaced, the link stays.
link_kept() { [[ -L $1/prog.pas ]] && is_new_pascal "$1/real/prog.pas"; }
mkdir -p "$runs/symlinked-output/native/real"
printf '%s\n' "$source_text" >"$runs/symlinked-output/native/prog.zaq"
printf 'old\r\n' >"$runs/symlinked-output/native/real/prog.pas"
ln -s real/prog.pas "$runs/symlinked-output/native/prog.pas"
compare symlinked-output 0 prog.zaq nul
holds symlinked-output "did not write through the link" link_kept

# rvorpex-doc --where and --messages on examples/hello: the Pascal file written
# beforehand by the native rvorpex, so that both sides trace the same file.
program=doc
doc_case() { # doc_case NAME: a folder with hello's source and Pascal file
    mkdir -p "$runs/$1/native"
    cp "$root/examples/hello/prog.zaq" "$runs/$1/native/"
    (cd "$runs/$1/native" && "$native_exe" prog.zaq nul prog.pas prog.pool >/dev/null)
}
doc_case doc-where
compare doc-where 0 --where prog.pas:3:42 --where prog.pas:3:45 --where prog.pas:2 prog.zaq

# Free Pascal's messages (CR LF, as on Windows), one in another form, lines that
# pass through, and a line with no end.
messages_input() {
    printf 'Compiling prog.pas\r\n'
    printf 'prog.pas(3,42) Error: Identifier not found "CHISLO"\r\n'
    printf 'prog.pas(3,45) Error: Operator is not overloaded: "Char" * "Char"\r\n'
    printf 'prog.pas(2): Error 3: Unknown identifier.\r\n'
    printf 'C:\\elsewhere\\prog.pas:3:42: error: `chislo'"'"' undeclared\r\n'
    printf 'other.pas(1,1) Fatal: no such file'
}
doc_case doc-messages
messages_input >"$runs/doc-messages/stdin"
compare doc-messages 0 --messages prog.zaq

# A stale Pascal file: said once, every line unchanged, exit 2.
doc_case doc-messages-stale
messages_input >"$runs/doc-messages-stale/stdin"
printf 'x' >>"$runs/doc-messages-stale/native/prog.pas"
compare doc-messages-stale 2 --messages prog.zaq

# The kept compiler output is gone from Windows' temporary folder when the run ends.
no_scratch_left() { ! find "$WINEPREFIX/drive_c" -name 'rvorpex.*.tmp' 2>/dev/null | grep -q .; }
holds doc-messages "left its temporary file" no_scratch_left
program=rvorpex

# rvorpex-lsp.exe: one initialize and the diagnostics of a source with a fault, over
# its standard input and output in binary mode.
if [[ -f $lsp_exe ]]; then
    mkdir -p "$runs/lsp"
    python3 tests/windows/lsp_exchange.py write "$runs/lsp/input"
    code=0
    "${wine_env[@]}" timeout -k 5 "$run_limit" wine "$lsp_exe" <"$runs/lsp/input" \
        >"$runs/lsp/output" 2>"$runs/lsp/stderr" || code=$?
    if [[ $code == 0 ]] && python3 tests/windows/lsp_exchange.py check "$runs/lsp/output"; then
        passed=$((passed + 1))
        say "ok   lsp-exchange"
    else
        failed=$((failed + 1))
        failures+=(lsp-exchange)
        say "FAIL lsp-exchange: exit $code"
        head -n 10 "$runs/lsp/stderr" | sed 's/^/  /'
    fi
else
    skipped=$((skipped + 1))
    say "skip lsp-exchange (rvorpex-lsp.exe not built)"
fi

# rvorpex-lsp.exe compiling on save: a stand-in compiler at a Cyrillic path, run
# without a shell on a source in a Cyrillic folder with a blank, whose change file
# the client never opens.
if [[ -f $lsp_exe ]]; then
    compile_runs=$runs/lsp-compile
    rm -rf "$compile_runs"
    mkdir -p "$compile_runs"
    code=0
    timeout "$step_limit" x86_64-w64-mingw32-g++ -std=c++20 -O1 -municode -static \
        -o "$compile_runs/fake-compiler.exe" tests/windows/fake_compiler.cpp \
        >"$compile_runs/build.log" 2>&1 || code=$?
    # The compiler by its whole path, then by its bare name through PATH.
    for how in whole bare; do
        run_code=$code
        if [[ $run_code == 0 ]]; then
            rm -rf "$compile_runs/$how"
            python3 tests/windows/lsp_exchange.py write-compile "$compile_runs/$how/input" \
                "$compile_runs/$how" "$compile_runs/fake-compiler.exe" "$how"
            bin=$(printf '%s' "Z:$compile_runs/$how/Сборка" | tr / '\\' | iconv -f UTF-8 -t CP1251)
            "${wine_env[@]}" WINEPATH="$bin" timeout -k 5 "$run_limit" wine "$lsp_exe" \
                <"$compile_runs/$how/input" >"$compile_runs/$how/output" \
                2>"$compile_runs/$how/stderr" || run_code=$?
        fi
        if [[ $run_code == 0 ]] && python3 tests/windows/lsp_exchange.py check-compile \
            "$compile_runs/$how/output" "$compile_runs/$how"; then
            passed=$((passed + 1))
            say "ok   lsp-compile-on-save ($how)"
        else
            failed=$((failed + 1))
            failures+=("lsp-compile-on-save-$how")
            say "FAIL lsp-compile-on-save ($how): exit $run_code"
            head -n 10 "$compile_runs/build.log" "$compile_runs/$how/stderr" 2>/dev/null |
                sed 's/^/  /'
        fi
    done
    # A compiler planted in the folder the server runs in is not taken for one in PATH.
    planted=$compile_runs/planted
    code=0
    if [[ -f $compile_runs/fake-compiler.exe ]]; then
        python3 tests/windows/lsp_exchange.py write-planted "$planted/input" "$planted" \
            "$compile_runs/fake-compiler.exe"
        (cd "$planted" && "${wine_env[@]}" timeout -k 5 "$run_limit" wine "$lsp_exe" <input \
            >output 2>stderr) || code=$?
    else
        code=1
    fi
    if [[ $code == 0 ]] && python3 tests/windows/lsp_exchange.py check-planted "$planted/output"; then
        passed=$((passed + 1))
        say "ok   lsp-planted-compiler"
    else
        failed=$((failed + 1))
        failures+=(lsp-planted-compiler)
        say "FAIL lsp-planted-compiler: exit $code"
        head -n 10 "$planted/stderr" 2>/dev/null | sed 's/^/  /'
    fi
else
    skipped=$((skipped + 3))
    say "skip lsp-compile-on-save, lsp-planted-compiler (rvorpex-lsp.exe not built)"
fi

say ""
if ((failed)); then say "windows: failed: ${failures[*]}"; fi
say "windows: $passed passed, $failed failed, $skipped skipped"
((failed == 0))
