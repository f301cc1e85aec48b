#!/usr/bin/env bash
# Tests the page built by web/build.sh in headless Chromium against the built tool.
#
#   web/test.sh OUT_DIR [CORPUS_DIR [KINDS_DIR]]
#
# The tool (TOKTXT_BIN, default build/toktxt) converts every case in a folder of its own: the
# real programs of CORPUS_DIR (default TOKTXT_CORPUS_DIR, else ../shared/corpus beside the
# project; skipped with a message when absent) as they are, with /P, with /P /U and with /P /L,
# and made-up files (a text file, a program damaged by a CR LF transfer with and without /F, an
# empty, a cut and a too long program, a refused and an unknown token, a protected program, a
# program with a reference to a line it does not have, a WordPerfect document and a JPEG photo,
# which start as programs do, other code pages), and with /T made-up
# texts and the listings of a few real programs (with /P, /L and /U; stops among them). Then two
# pages run in the browser: they compare toktxt.convert and toktxt.tokenize with the tool's output
# and console bytes for every case, with the module built with wasm SIMD (the one this browser
# validates) and again with the one without (WebAssembly.validate answering no, as in a browser
# without SIMD). Last, test_browser.js drives the page itself with playwright-core, from a local
# server and from the folder: the first load's bytes, files dropped while it loads, text
# listings, protected, damaged (Repair) and other files, every real program's listing, its parts
# and colours, a folder and a ZIP (with a ZIP inside) and "Download all", hostile files (ZIP
# bombs, evil names, a file that fails to read, binary data), the real files of every kind of
# KINDS_DIR (skipped with a message when absent) each of the tool's kind, paths told apart exactly,
# report.json of "Download all", the search of every file and CHAIN links, 2,000 and 10,000 files
# (the time and the longest task of the main thread), Clear during a load, go to line, search,
# jumps with Back and Forward, the Variables panel, wrap, text size, the code viewer (gutter,
# address, place, overview, sorted list, heading), print, access, and 1280x800 and 390x844
# screens; every listing and program it checks is the tool's, byte for byte. Its screenshots of each state (shot-*.png)
# and the printed listing (print.pdf) go into OUT_DIR for a person to look at.
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: web/test.sh OUT_DIR [CORPUS_DIR [KINDS_DIR]]" >&2
  exit 2
fi
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
out=$(cd "$1" && pwd)
corpus=${2:-${TOKTXT_CORPUS_DIR:-$root/../shared/corpus}}
# The real files of every kind an archive holds (default TOKTXT_KINDS_DIR, else ../shared/kinds).
kinds=${3:-${TOKTXT_KINDS_DIR:-$root/../shared/kinds}}
# Made absolute, as the browser test runs from the page's folder.
[ -d "$corpus" ] && corpus=$(cd "$corpus" && pwd)
[ -d "$kinds" ] && kinds=$(cd "$kinds" && pwd)
tool=${TOKTXT_BIN:-$root/build/toktxt}
tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
browser=${CHROMIUM:-$(command -v chromium || command -v chromium-browser || command -v google-chrome || true)}
[ -x "$tool" ] || { echo "web: no tool at $tool (build it, or set TOKTXT_BIN)" >&2; exit 1; }
[ -n "$browser" ] || { echo "web: no chromium on PATH (or set CHROMIUM)" >&2; exit 1; }
[ -f "$out/toktxt.js" ] || { echo "web: no toktxt.js in $out (run web/build.sh $1)" >&2; exit 1; }

work=$(mktemp -d)
trap '[ -n "${TOKTXT_WEB_KEEP:-}" ] && echo "web: files kept in $work" || rm -rf "$work"' EXIT
data=$work/page/data.js
mkdir -p "$work/page" "$work/cases" "$work/made"
cp "$out"/*.html "$out"/*.js "$out"/*.css "$work/page/"
cp "$web"/test_*.js "$work/page/"
echo "const kCases = [" >"$data"

b64() { base64 -w0 <"$1"; }
json_string() { printf '"%s"' "$(printf '%s' "$1" | sed 's/\\/\\\\/g; s/"/\\"/g')"; }

# add_case NAME FILE [OPTION...]: the tool's run on FILE named NAME, as a case of data.js.
cases=0
add_case() {
  local name=$1 file=$2
  shift 2
  cases=$((cases + 1))
  local dir=$work/cases/$cases options="" option
  mkdir "$dir"
  cp "$file" "$dir/$name"
  for option in "$@"; do
    case $option in
      /f) options+="fix: true, " ;;
      /p) options+="decipher: true, " ;;
      /l) options+="gwbasic: true, " ;;
      /u) options+="codePage: 437, " ;;
      /u:*) options+="codePage: ${option#/u:}, " ;;
      /t) options+="tokenize: true, " ;;
    esac
  done
  local status=0
  (cd "$dir" && "$tool" "$name" "$@" </dev/null >"$work/cases/$cases.report" 2>&1) || status=$?
  local listing_name listing=null shown=null
  listing_name=$(cd "$dir" && ls -A | grep -vxF -- "$name" || true)
  [ -z "$listing_name" ] || listing="\"$(b64 "$dir/$listing_name")\""
  # A program made with /t: its listing as GW-BASIC lists it (/p /l /u), which the page shows.
  if [[ " $* " == *" /t "* ]] && [ -n "$listing_name" ] &&
    (cd "$dir" && "$tool" "$listing_name" SHOWN.ASC /p /l /u </dev/null >/dev/null 2>&1); then
    shown="\"$(b64 "$dir/SHOWN.ASC")\""
  fi
  {
    printf '{name: %s, options: {%s}, status: %d, listingName: %s,\n' "$(json_string "$name")" \
      "${options%, }" "$status" "$(json_string "$listing_name")"
    printf ' input: "%s",\n listing: %s,\n shown: %s,\n report: "%s"},\n' "$(b64 "$file")" \
      "$listing" "$shown" "$(b64 "$work/cases/$cases.report")"
  } >>"$data"
}

# Step 1: the made-up files. The damaged program is the sample with a CR before every LF byte.
made=$work/made
printf '10 PRINT "HELLO"\r\n20 GOTO 10\r\n' >"$made/text"
perl -0777 -pe 's/\n/\r\n/g' "$root/samples/DEMO.BAS" >"$made/damaged"
: >"$made/empty"
head -c 100 "$root/samples/DEMO.BAS" >"$made/cut"
{ printf '\377'; head -c 70000 /dev/zero; } >"$made/long"
head -c 70000 /dev/zero | tr '\0' A >"$made/longtext"
printf '\377\011\200\012\000\221\040\015\000\000\000' >"$made/refused"
printf '\377\001\200\012\000\221\040\375\220\000\000\000' >"$made/unknown"
printf '\376\001\200\012\000\221\000\000\000' >"$made/protected"
# Line 20 GOTO 300 : GOSUB 20, line 30 END: line 300 is missing (links are not followed).
printf '\377\001\200\024\000\211\040\016\054\001\072\215\040\016\024\000\000' >"$made/missing"
printf '\001\200\036\000\201\000\000\000' >>"$made/missing"
# A WordPerfect document and a JPEG photo: 0xFF first, no program's line records behind it.
{ printf '\377WPCJ\002\000\000\001\012\000'; head -c 2744 /dev/zero | tr '\0' ' '; } >"$made/letter"
{ printf '\377\330\377\340\000\020JFIF\000\001\001'; head -c 600 /dev/zero | tr '\0' U; } >"$made/photo"
add_case DEMO.BAS "$root/samples/DEMO.BAS"
add_case DEMO.BAS "$root/samples/DEMO.BAS" /p /u
add_case DEMO.BAS "$root/samples/DEMO.BAS" /u:850
add_case DEMO.BAS "$root/samples/DEMO.BAS" /l
add_case HELLO.TXT "$made/text"
add_case DAMAGED.BAS "$made/damaged"
add_case DAMAGED.BAS "$made/damaged" /f
add_case EMPTY.BAS "$made/empty"
add_case CUT.BAS "$made/cut"
add_case LONG.BAS "$made/long"
add_case LONG.TXT "$made/longtext"
add_case REFUSED.BAS "$made/refused"
add_case UNKNOWN.BAS "$made/unknown"
add_case PROTECT.BAS "$made/protected"
add_case PROTECT.BAS "$made/protected" /p
add_case MISSING.BAS "$made/missing"
add_case MISSING.BAS "$made/missing" /p /u
add_case LETTER.WRI "$made/letter"
add_case PHOTO.JPG "$made/photo"

# Step 2: the real programs, one of them also damaged.
programs=0
if [ -d "$corpus" ]; then
  damaged=""
  for program in "$corpus"/*.BAS "$corpus"/*.bas; do
    [ -f "$program" ] || continue
    name=$(basename "$program")
    add_case "$name" "$program"
    add_case "$name" "$program" /p
    add_case "$name" "$program" /p /u
    add_case "$name" "$program" /p /l
    programs=$((programs + 1))
    if [ -z "$damaged" ] && [ "$(head -c1 "$program" | od -An -tx1 | tr -d ' ')" = ff ]; then
      damaged=$made/corpus-damaged
      perl -0777 -pe 's/\n/\r\n/g' "$program" >"$damaged"
      add_case "DAMAGED2.BAS" "$damaged"
      add_case "DAMAGED2.BAS" "$damaged" /f
    fi
  done
  echo "web: $programs corpus programs from $corpus"
else
  echo "web: no corpus at $corpus: real programs skipped"
fi
echo "];" >>"$data"

# Step 2b: the other direction, in data of its own: made-up texts (stops among them), and the
# listings of a few real programs, tokenized by the tool with /t, /p, /l and /u. The page reads
# a text as UTF-8 unless told otherwise, so texts of DOS bytes are tokenized both ways.
data=$work/page/tokenize_data.js
echo "const kTokenizeCases = [" >"$data"
printf '10 PRINT "HELLO"\r\n20 GOTO 10\r\n' >"$made/hello.asc"
printf '10 A\r\n20 X=1E99\r\n' >"$made/overflow.asc"
printf '10 PRINT\r\nPRINT "NO NUMBER"\r\n' >"$made/direct.asc"
printf '10 PRINT "\342\202\254"\n' >"$made/euro.asc"  # the euro sign: not in code page 437
printf '10 PRINT "\342\226\221\342\225\224"\n' >"$made/boxes.asc"  # ░╔ in UTF-8
printf '10 PRINT "\260\311"\n' >"$made/dosboxes.asc"  # the same in code page 437
printf '10 if a then 30 else 20\n20 while a:wend\n30 ? "END"\n' >"$made/typed.asc"
add_case HELLO.ASC "$made/hello.asc" /t /u
add_case HELLO.ASC "$made/hello.asc" /t /p /u
add_case HELLO.ASC "$made/hello.asc" /t
add_case OVER.ASC "$made/overflow.asc" /t /u
add_case DIRECT.ASC "$made/direct.asc" /t /u
add_case EURO.ASC "$made/euro.asc" /t /u
add_case BOXES.TXT "$made/boxes.asc" /t /u
add_case BOXES.TXT "$made/dosboxes.asc" /t
add_case TYPED "$made/typed.asc" /t /u
add_case TYPED "$made/typed.asc" /t /l /u
listings=0
for program in "$corpus"/*.BAS; do
  [ -f "$program" ] && [ "$listings" -lt 3 ] || continue
  listings=$((listings + 1))
  "$tool" "$program" "$made/listing$listings.asc" /p >/dev/null 2>&1
  "$tool" "$program" "$made/utf8$listings.asc" /p /u >/dev/null 2>&1
  "$tool" "$program" "$made/gwbasic$listings.asc" /p /l /u >/dev/null 2>&1
  add_case "LIST$listings.ASC" "$made/listing$listings.asc" /t
  add_case "LIST$listings.ASC" "$made/utf8$listings.asc" /t /u
  add_case "LIST$listings.ASC" "$made/utf8$listings.asc" /t /p /u
  add_case "LIST$listings.ASC" "$made/gwbasic$listings.asc" /t /l /u
done
echo "];" >>"$data"

# Step 3: the pages in the browser. The page is the built one, with the test scripts after its
# own; the API pages load toktxt.js alone, each after a script that says which module must run.
# Both take the tokenizing cases.
browser_flags=(--headless=new --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --virtual-time-budget=600000)
if [ "$(id -u)" = 0 ]; then
  browser_flags+=(--no-sandbox)  # Chromium refuses to start as root without it
fi
flags=("${browser_flags[@]}" --dump-dom)
scripts='<script src="data.js"></script><script src="tokenize_data.js"></script>'
scripts+='<script src="test_common.js"></script>'
cat >"$work/page/api.html" <<EOF
<!doctype html><html><head><meta charset="utf-8"></head><body>
<script src="simd.js"></script>
<script src="toktxt.js"></script>$scripts<script src="test_api.js"></script></body></html>
EOF
echo 'const kWantSimd = true;' >"$work/page/simd.js"
echo 'const kWantSimd = false; WebAssembly.validate = () => false;' >"$work/page/no-simd.js"
sed 's|"simd.js"|"no-simd.js"|' "$work/page/api.html" >"$work/page/api-no-simd.html"

passed=0
failed=0
for page in api api-no-simd; do
  "$browser" "${flags[@]}" --user-data-dir="$work/profile-$page" "file://$work/page/$page.html" \
    2>"$work/$page.log" >"$work/$page.dom" || true
  sed -n '/<pre id="results">/,/end of results/p' "$work/$page.dom" |
    sed 's/.*<pre id="results">//; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&amp;/\&/g' >"$work/$page.results"
  if ! grep -q '^end of results' "$work/$page.results"; then
    echo "web: the $page test page did not finish"
    tail -5 "$work/$page.log"
    failed=$((failed + 1))
    continue
  fi
  passed=$((passed + $(grep -c '^ok - ' "$work/$page.results" || true)))
  failed=$((failed + $(grep -c '^not ok - ' "$work/$page.results" || true)))
  grep '^not ok - ' "$work/$page.results" | head -20 || true
  grep '^# ' "$work/$page.results" | sed 's/^# /web: /' || true
done

# Step 4: the page itself, driven by playwright-core (web/package.json, installed by
# web/build.sh) in the same Chromium, from a local server and from the folder: see
# test_browser.js. Its screenshots (shot-*.png) and print.pdf go into OUT_DIR.
mkdir -p "$work/browser"
if (cd "$web" && node test_browser.js "$out" "$corpus" "$tool" "$browser" "$work/browser" "$kinds") \
  >"$work/browser.results" 2>&1; then :; fi
if ! grep -q '^end of results' "$work/browser.results"; then
  echo "web: the page test did not finish"
  tail -5 "$work/browser.results"
  failed=$((failed + 1))
fi
passed=$((passed + $(grep -c '^ok - ' "$work/browser.results" || true)))
failed=$((failed + $(grep -c '^not ok - ' "$work/browser.results" || true)))
grep '^not ok - ' "$work/browser.results" | head -20 || true
grep '^# ' "$work/browser.results" | grep -v '^# screenshot' | sed 's/^# /web: /' || true
echo "web: screenshots in $out: $(grep '^# screenshot' "$work/browser.results" | sed 's/^# screenshot //' | tr '\n' ' ')"

echo "web: $passed passed, $failed failed ($cases cases)"
[ "$failed" -eq 0 ]
