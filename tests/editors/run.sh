#!/usr/bin/env bash
# The editor packages: the VS Code grammar tests (assertions and snapshots) and
# client tests, the .vsix, and the Neovim checks in a headless Neovim (file types,
# CP866, syntax groups, the Lua client against a stand-in server and against the
# real rvorpex-lsp of BUILD-DIR).
#
#   tests/editors/run.sh [BUILD-DIR]   (default: build)
#
# Needs node with npm, reaching the npm registry, and nvim. The pinned packages
# are installed with npm ci from editors/vscode/package-lock.json into
# BUILD-DIR/editors/vscode, beside a copy of the extension; the .vsix is written to
# BUILD-DIR. Ends with "N passed, N failed" and exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=$(realpath -m "${1:-build}")
work=$build/editors
ext=$work/vscode
log=$work/step.log
passed=0
failed=0
mkdir -p "$work"

pass() {
    echo "ok $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL $1"
    failed=$((failed + 1))
}
# Runs a command as one check named $1; its output is shown only when it fails.
check() {
    local name=$1
    shift
    if "$@" >"$log" 2>&1; then
        pass "$name"
    else
        cat "$log"
        fail "$name"
    fi
}

# The extension is copied beside its packages; they are installed again only
# when the lock file has changed.
prepare_extension() {
    mkdir -p "$ext"
    find "$ext" -mindepth 1 -maxdepth 1 ! -name node_modules -exec rm -rf {} +
    tar -C editors/vscode --exclude=node_modules --exclude='*.vsix' -cf - . | tar -C "$ext" -xf -
    local stamp=$ext/node_modules/.rvorpex-lock
    if [[ -f $stamp ]] && cmp -s "$stamp" "$ext/package-lock.json"; then return 0; fi
    (cd "$ext" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) &&
        cp "$ext/package-lock.json" "$stamp"
}

grammars=(-g syntaxes/zaq.tmLanguage.json -g syntaxes/zaq-change.tmLanguage.json)
grammar_test() { (cd "$ext" && node_modules/.bin/vscode-tmgrammar-test "${grammars[@]}" "$1"); }
snapshot_test() { (cd "$ext" && node_modules/.bin/vscode-tmgrammar-snap "${grammars[@]}" "$1"); }
package_vsix() {
    local version
    version=$(node -p "require('$ext/package.json').version")
    rm -f "$build/rvorpex-$version.vsix"
    (cd "$ext" && node_modules/.bin/vsce package --allow-missing-repository --skip-license \
        -o "$build/rvorpex-$version.vsix") && [[ -s $build/rvorpex-$version.vsix ]]
}

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    fail "node and npm are needed"
elif ! check "npm ci" prepare_extension; then
    fail "VS Code tests not run: the packages are missing"
else
    for file in "$ext"/test/*.test.zaq "$ext"/test/*.test.chg; do
        check "grammar ${file#"$ext"/}" grammar_test "test/${file##*/}"
    done
    for file in "$ext"/test/*.snap.zaq; do
        check "snapshot ${file#"$ext"/}" snapshot_test "test/${file##*/}"
    done
    check "client (node --test)" node --test "$ext/test/"
    check "vsix" package_vsix
fi

# Each Lua file appends "ok ..." or "FAIL ..." lines to the results file; an error
# that stops it is one more failure there.
nvim_checks() {
    local script=$1 scratch=$work/nvim/${1%.lua} results=$work/nvim/${1%.lua}.txt
    rm -rf "$scratch" "$results"
    mkdir -p "$scratch"
    cp examples/hello/prog.zaq examples/life/fix.chg "$scratch/"
    RESULTS=$results WORK=$scratch FAKE_LSP=$root/tests/editors/fake-lsp.js RVORPEX_LSP=$build/rvorpex-lsp \
        FAKE_LSP_LOG=$scratch/lsp.log timeout 120 \
        nvim --headless -u NONE -i NONE --cmd "set rtp^=$root/editors/nvim" \
        --cmd "lua function rvorpex_check(f) local ok, e = pcall(dofile, f) if not ok then
          local r = io.open(os.getenv('RESULTS'), 'a') r:write('FAIL ', f, ': ', tostring(e), '\\n') r:close() end end" \
        -c 'filetype on' -c 'syntax on' -c "lua rvorpex_check('tests/editors/$script')" -c 'qa!' \
        >"$log" 2>&1 </dev/null
    local status=$?
    if [[ ! -s $results ]]; then
        cat "$log"
        fail "nvim $script: no results (exit $status)"
        return
    fi
    while read -r word rest; do
        if [[ $word == ok ]]; then pass "nvim $rest"; else fail "nvim $rest"; fi
    done <"$results"
    [[ $status == 0 ]] || { cat "$log"; fail "nvim $script: exit $status"; }
}

if ! command -v nvim >/dev/null; then
    fail "nvim is needed"
else
    for script in nvim_files.lua nvim_syntax.lua nvim_client.lua; do
        nvim_checks "$script"
    done
    if [[ -x $build/rvorpex-lsp ]]; then
        nvim_checks nvim_server.lua
    else
        fail "nvim with the real server: $build/rvorpex-lsp is not built"
    fi
fi

echo "$passed passed, $failed failed"
[[ $failed == 0 ]]
