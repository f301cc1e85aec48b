#!/usr/bin/env bash
# Builds the page into OUT_DIR: index.html, page.js, style.css, sample.js (samples/DEMO.BAS, for
# "Try the sample"), toktxt.js (the module's JavaScript and its API) and the library compiled to
# WebAssembly with emscripten, with wasm SIMD (toktxt-simd.wasm) and without (toktxt.wasm). The
# page fetches only the one that the browser validates. Browsers fetch no file beside a page
# opened straight from a folder (file://), so each module is also written as a script of its
# bytes in base64 (toktxt-simd.wasm.js, toktxt.wasm.js), which such a page loads instead.
# fflate.js (read and write ZIP files, from web/package.json's pinned fflate, installed here with
# npm ci) and archive.js (the page's reading of ZIP files over it) are loaded when a ZIP file
# comes or "Download all" is pressed. OUT_DIR/npm is the npm package toktxt (npm/build.sh).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: web/build.sh OUT_DIR" >&2
  exit 2
fi
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
mkdir -p "$1"
out=$(cd "$1" && pwd)
# Debian's emscripten finds its JavaScript modules (acorn) through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The library and front/, from the lists that CMake reads, without iconv (cmake/wasm_sources.sh).
source "$root/cmake/wasm_sources.sh"
mapfile -t sources < <(wasm_sources "$root")
sources+=("$web/toktxt_wasm.cpp")
# build NAME FACTORY [FLAG...]: the library as the module factory FACTORY in $work/NAME.js.
build() {
  local name=$1 factory=$2
  shift 2
  em++ -std=c++20 -O2 -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror -fexceptions \
    -I"$root" -I"$root/include" -include "$web/compat.h" -DTOKTXT_VERSION='"web"' "$@" \
    "${sources[@]}" -o "$work/$name.js" \
    -sMODULARIZE=1 -sEXPORT_NAME="$factory" -sENVIRONMENT=web \
    -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS=_malloc,_free \
    -sEXPORTED_RUNTIME_METHODS=HEAPU8
}
# Two builds: one with wasm SIMD, where emscripten maps the SSE2 intrinsics of the 16-byte
# kernels onto SIMD instructions, and one without for browsers that have no SIMD. Their
# JavaScript is the same but for the module's file name; toktxt_api.js hands the module that the
# browser validates to it as wasmBinary.
build simd createToktxtModule -msimd128 -msse2 &
simd=$!
build plain createToktxtModule
wait "$simd"
if ! cmp -s <(sed 's/simd\.wasm/MODULE.wasm/g' "$work/simd.js") \
  <(sed 's/plain\.wasm/MODULE.wasm/g' "$work/plain.js"); then
  echo "web/build.sh: the two builds' JavaScript differ" >&2
  exit 1
fi
cp "$work/simd.wasm" "$out/toktxt-simd.wasm"
cp "$work/plain.wasm" "$out/toktxt.wasm"
for module in toktxt-simd.wasm toktxt.wasm; do
  {
    echo "// $module in base64, for a page opened from a folder."
    echo "globalThis.toktxtModuleBase64 = '$(base64 -w0 "$out/$module")';"
  } >"$out/$module.js"
done

# One global: the module's factory stays inside the wrapper.
{
  echo "// toktxt.js: the TOKTXT library in WebAssembly; defines the global toktxt."
  echo "(function () {"
  cat "$work/simd.js"
  cat "$web/toktxt_api.js"
  echo "})();"
} >"$out/toktxt.js"

# fflate, as the registry gave it (web/package-lock.json), with its licence.
(cd "$web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
cp "$web/node_modules/fflate/umd/index.js" "$out/fflate.js"
cp "$web/node_modules/fflate/LICENSE" "$out/fflate-LICENSE.txt"
# The sample program as a script of its own: the page reads no file that the user did not give it.
{
  echo "// sample.js: samples/DEMO.BAS, for the page's \"Try the sample\"."
  echo "const kSampleProgram = { name: 'DEMO.BAS', base64: '$(base64 -w0 "$root/samples/DEMO.BAS")' };"
} >"$out/sample.js"
# The page without the blanks that indent its lines (no element of it keeps them: its <pre>
# elements are empty).
perl -pe 's/^[ \t]+//' "$web/index.html" >"$out/index.html"
# The style without its comments and the blanks that no selector or value needs: those around
# "{", "}", ";" and "," and after ":" (it holds no string with any of them, nor a comment's marks).
perl -0777 -pe 's{/\*.*?\*/}{}gs; s/\s+/ /g; s/ ?([{};,]) ?/$1/g; s/: /:/g; s/^ //' \
  "$web/style.css" >"$out/style.css"
# The scripts without their comments and indentation (web/strip.js), for a lighter first load.
# The page's own (web/page/) are one script, page.js, in the order that each needs the one
# before it: files.js defines toktxtPage, through which the others reach each other.
for room in files intake list reader lines options; do
  node "$web/strip.js" "$web/page/$room.js"
done >"$out/page.js"
for script in archive.js search.js; do
  node "$web/strip.js" "$web/$script" >"$out/$script"
done
node "$web/strip.js" "$out/toktxt.js" >"$work/toktxt.js"
cp "$work/toktxt.js" "$out/toktxt.js"
"$root/npm/build.sh" "$out/npm" >/dev/null
echo "web page built in $out"
