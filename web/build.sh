#!/usr/bin/env bash
# Builds the page into OUT_DIR: index.html, page.js, style.css, sample.js (samples/DEMO.BAS, for
# "Try the sample") and toktxt.js, the library compiled to WebAssembly with emscripten, with wasm
# SIMD and without. Both WebAssembly modules are embedded in toktxt.js, so the page works when
# opened straight from a folder (browsers refuse to load a .wasm file beside a file:// page) and
# needs no server.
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

# The library and front/, from the lists that CMake reads (cmake/*_sources.txt).
sources=("$web/toktxt_wasm.cpp")
while read -r source; do
  sources+=("$root/$source")
done < <(grep -hv '^#' "$root/cmake/core_sources.txt" "$root/cmake/front_sources.txt")
# build NAME FACTORY [FLAG...]: the library as the module factory FACTORY in $work/NAME.js.
build() {
  local name=$1 factory=$2
  shift 2
  em++ -std=c++20 -O2 -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror -fexceptions \
    -I"$root" -I"$root/include" -include "$web/compat.h" -DTOKTXT_VERSION='"web"' "$@" \
    "${sources[@]}" -o "$work/$name.js" \
    -sMODULARIZE=1 -sEXPORT_NAME="$factory" -sSINGLE_FILE=1 -sENVIRONMENT=web \
    -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS=_malloc,_free \
    -sEXPORTED_RUNTIME_METHODS=HEAPU8
}
# Two builds: one with wasm SIMD, where emscripten maps the SSE2 intrinsics of the 16-byte
# kernels onto SIMD instructions, and one without for browsers that have no SIMD; toktxt_api.js
# starts the one that the browser validates.
build simd createToktxtSimdModule -msimd128 -msse2 &
simd=$!
build plain createToktxtModule
wait "$simd"

# One global: the modules' factories stay inside the wrapper.
{
  echo "// toktxt.js: the TOKTXT library in WebAssembly; defines the global toktxt."
  echo "(function () {"
  cat "$work/simd.js"
  cat "$work/plain.js"
  cat "$web/toktxt_api.js"
  echo "})();"
} >"$out/toktxt.js"
# The sample program as a script of its own: the page reads no file that the user did not give it.
{
  echo "// sample.js: samples/DEMO.BAS, for the page's \"Try the sample\"."
  echo "const kSampleProgram = { name: 'DEMO.BAS', base64: '$(base64 -w0 "$root/samples/DEMO.BAS")' };"
} >"$out/sample.js"
cp "$web/index.html" "$web/page.js" "$web/style.css" "$out/"
echo "web page built in $out"
