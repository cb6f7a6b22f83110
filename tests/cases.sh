# The layout of a case folder, read the same way by every script that runs cases
# (tests/windows/run.sh, fuzz/run.sh, bench/same_output.sh; tests/cases_test.cpp
# reads it in C++). A folder holds prog.zaq, or prog.zaq.utf8 kept in UTF-8 and
# written out in CP866; maybe fix.chg (or fix.chg.utf8); maybe `args`, the
# arguments one a line, and `stdin`, what is typed; and what the run must give,
# expected.*. Other files are inputs too. Use with: source tests/cases.sh

# case_folders ROOT: the folders under the repository ROOT that hold a source, one
# a line: the examples, the shared examples beside the repository, and the
# whole-run test cases.
case_folders() {
    local root=$1 d
    for d in "$root"/examples/*/ "$root"/../shared/examples/*/ "$root"/tests/cases/*/; do
        if [[ -f $d/prog.zaq || -f $d/prog.zaq.utf8 ]]; then printf '%s\n' "${d%/}"; fi
    done
}

# prepare_case FOLDER DEST: copies the inputs of a case into the folder DEST, made
# when missing: every file but args, stdin and expected.*, and NAME.utf8 as NAME in
# CP866. Fails when a .utf8 file has a character CP866 lacks.
prepare_case() {
    local src=$1 dest=$2 f base
    mkdir -p "$dest"
    for f in "$src"/* "$src"/.[!.]*; do
        [[ -e $f ]] || continue
        base=${f##*/}
        case $base in
            args | stdin | expected.*) ;;
            *.utf8) iconv -f UTF-8 -t CP866 "$f" >"$dest/${base%.utf8}" || return 1 ;;
            *) cp -r "$f" "$dest/$base" ;;
        esac
    done
}

# case_change DEST: the change-file argument for a prepared case, fix.chg or nul.
case_change() {
    if [[ -e $1/fix.chg ]]; then echo fix.chg; else echo nul; fi
}
