#!/usr/bin/env bash
# rvorpex-doc's books in a real browser: every example's book is rendered by
# headless Chromium to a PNG screenshot at a desktop width and printed to an A4
# PDF. Both must be made, and the PDF's text must hold every module number and
# every module name of the book, and every page must end with its own number (the
# page margin boxes of the book's style sheet).
#
#   tests/doc/browser.sh [RVORPEX-DOC] [OUT-DIR]   (defaults: build/rvorpex-doc, build/browser)
#
# Needs Debian's chromium and poppler-utils (pdftotext); .ci/run installs them.
set -euo pipefail
cd "$(dirname "$0")/../.."
doc=$(realpath "${1:-build/rvorpex-doc}")
out=$(realpath -m "${2:-build/browser}")
rm -rf "$out"
mkdir -p "$out"

browser() {
    local profile
    profile=$(mktemp -d)
    timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$profile" "$@" >/dev/null 2>&1 || true
    rm -rf "$profile"
}

passed=0
failed=0
for dir in examples/*/ ../shared/examples/*/; do
    [[ -f $dir/prog.zaq ]] || continue
    name=$(basename "$dir")
    work="$out/$name"
    mkdir -p "$work"
    cp "$dir/prog.zaq" "$work/"
    inputs=(prog.zaq)
    if [[ -f $dir/fix.chg ]]; then
        cp "$dir/fix.chg" "$work/"
        inputs+=(fix.chg)
    fi
    (cd "$work" && "$doc" "${inputs[@]}" -o book.html >console.txt) || true
    browser --window-size=1280,900 --screenshot="$work/book.png" "file://$work/book.html"
    browser --no-pdf-header-footer --print-to-pdf="$work/book.pdf" "file://$work/book.html"
    problems=()
    [[ -s $work/book.png ]] || problems+=("no screenshot")
    if [[ -s $work/book.pdf ]]; then
        pdftotext -layout "$work/book.pdf" "$work/book.txt"
        # Every module number heads its module; every module name of the list appears.
        if ! missing=$(python3 - "$work/book.html" "$work/book.txt" <<'PY'
import html, re, sys
book = open(sys.argv[1], encoding="utf-8").read()
text = " ".join(open(sys.argv[2], encoding="utf-8").read().split())
count = int(re.search(r"модулей: (\d+)", book).group(1))
missing = [f"module {n}" for n in range(1, count + 1) if not re.search(rf"(^|\s){n}\.", text)]
names = re.search(r'<section id="names">(.*?)</section>', book, re.S).group(1)
for item in re.findall(r"<li>(.*?)</li>", names):
    name = re.search(r"⟨(.*?)(<span class=\"rn\">|⟩)", item).group(1)
    name = " ".join(html.unescape(re.sub(r"<[^>]+>", "", name)).split())
    if name not in text:
        missing.append(f"name <{name}>")
print(", ".join(missing))
sys.exit(1 if missing else 0)
PY
        ); then
            problems+=("missing from the PDF: $missing")
        fi
        # pdftotext ends each page with a form feed; the last line of page N is "N".
        if ! unnumbered=$(python3 - "$work/book.txt" <<'PY'
import sys
pages = open(sys.argv[1], encoding="utf-8").read().split("\f")
if pages and not pages[-1].strip():
    pages.pop()
wrong = []
for n, page in enumerate(pages, 1):
    lines = [line.strip() for line in page.splitlines() if line.strip()]
    if not lines or lines[-1] != str(n):
        wrong.append(str(n))
print(", ".join(wrong) if pages else "no pages")
sys.exit(1 if wrong or not pages else 0)
PY
        ); then
            problems+=("pages without their number: $unnumbered")
        fi
    else
        problems+=("no PDF")
    fi
    if ((${#problems[@]})); then
        echo "FAIL $name: ${problems[*]}"
        failed=$((failed + 1))
    else
        echo "ok   $name: $(stat -c %s "$work/book.html") bytes of HTML, $(pdfinfo "$work/book.pdf" | awk '/^Pages/ { print $2 }') A4 pages"
        passed=$((passed + 1))
    fi
done
echo "browser: $passed passed, $failed failed"
((failed == 0))
