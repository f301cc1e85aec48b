#!/usr/bin/env bash
# Builds the page into OUT_DIR: index.html, page.js, style.css, sample.js (samples/DEMO.BAS, for
# "Try the sample"), toktxt.js (the module's JavaScript and its API) and the library compiled to
# WebAssembly with emscripten from the CMake targets (cmake/wasm_modules.cmake), with wasm SIMD
# (toktxt-simd.wasm) and without (toktxt.wasm). The page fetches only the one that the browser
# validates. Browsers fetch no file beside a page opened straight from a folder (file://), so
# each module is also written as a script of its bytes in base64 (toktxt-simd.wasm.js,
# toktxt.wasm.js), which such a page loads instead.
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

# The modules, the page's and the npm package's (cmake/wasm_modules.cmake), with wasm SIMD and
# without; npm/build.sh takes the npm package's from the same build folders. Their factories'
# JavaScript is the same (cmake/wasm_build.sh checks it); toktxt_api.js hands the module that the
# browser validates to it as wasmBinary.
source "$root/cmake/wasm_build.sh"
wasm_build "$root" "$work/wasm" toktxt_page toktxt_npm
cp "$work/wasm/simd/toktxt_page/toktxt.wasm" "$out/toktxt-simd.wasm"
cp "$work/wasm/plain/toktxt_page/toktxt.wasm" "$out/toktxt.wasm"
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
  cat "$work/wasm/simd/toktxt_page/toktxt.js"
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
# "{", "}", ";" and "," and after ":" (it holds no string with any of them, nor a comment's
# marks), the last ";" of a rule and the 0 before a decimal point.
perl -0777 -pe 's{/\*.*?\*/}{}gs; s/\s+/ /g; s/ ?([{};,]) ?/$1/g; s/: /:/g; s/^ //; s/;\}/}/g;
  s/(?<=[ :(,])0\.(?=[0-9])/./g' "$web/style.css" >"$out/style.css"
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
TOKTXT_WASM_BUILD_DIR=$work/wasm "$root/npm/build.sh" "$out/npm" >/dev/null
echo "web page built in $out"
