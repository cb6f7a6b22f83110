#!/usr/bin/env bash
# cmake --install of a build puts the program into bin/ and its manual page into
# share/man/man1/ under the prefix, and both work from there.
#
# Usage: tests/install/install.sh CMAKE BUILD-FOLDER
set -euo pipefail
cmake=$1 build=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$cmake" --install "$build" --prefix "$prefix" >/dev/null
[[ -x $prefix/bin/rvorpex ]] || { echo "no bin/rvorpex"; exit 1; }
[[ -f $prefix/share/man/man1/rvorpex.1 ]] || { echo "no share/man/man1/rvorpex.1"; exit 1; }
[[ -x $prefix/bin/rvorpex-doc ]] || { echo "no bin/rvorpex-doc"; exit 1; }
[[ -f $prefix/share/man/man1/rvorpex-doc.1 ]] || { echo "no share/man/man1/rvorpex-doc.1"; exit 1; }
[[ -f $prefix/share/man/man1/rvorpex-lsp.1 ]] || { echo "no share/man/man1/rvorpex-lsp.1"; exit 1; }
if [[ -x $build/rvorpex-lsp ]]; then # built where nlohmann-json is installed
    [[ -x $prefix/bin/rvorpex-lsp ]] || { echo "no bin/rvorpex-lsp"; exit 1; }
fi
"$prefix/bin/rvorpex" --version | grep -q 'rvorpex' || { echo "the installed program does not answer"; exit 1; }
grep -q '^\.SH "КОДЫ ВЫХОДА"' "$prefix/share/man/man1/rvorpex.1" || { echo "not the Russian page"; exit 1; }
if command -v man >/dev/null; then
    MANWIDTH=80 man -M "$prefix/share/man" rvorpex 2>&1 | grep -q 'УПРАВЛЯЮЩИЕ КОДЫ ZAQ' ||
        { echo "man does not find the installed page"; exit 1; }
fi
