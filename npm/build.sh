#!/usr/bin/env bash
# Builds the npm package toktxt into PACKAGE_DIR (web/build.sh runs it for OUT/npm): the library,
# front/ and the C interface (bindings/toktxt_c.cpp) compiled to WebAssembly with emscripten,
# with wasm SIMD (toktxt-simd.wasm) and without (toktxt.wasm), the module's factory as an ES
# module (toktxt-module.js, the same for both), the entry index.js with its TypeScript
# declarations, package.json with the project's version and README.md. `npm pack
# PACKAGE_DIR` makes its tarball.
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: npm/build.sh PACKAGE_DIR" >&2
  exit 2
fi
npm_dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$npm_dir")
mkdir -p "$1"
out=$(cd "$1" && pwd)
# Debian's emscripten finds its JavaScript modules (acorn) through NODE_PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
version=$(sed -n 's/^project(toktxt VERSION \([^ ]*\).*/\1/p' "$root/CMakeLists.txt")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The page's sources and stand-ins: no C library iconv (the built-in code pages only), and
# std::bit_cast for emscripten 3.1.6 (web/compat.h).
source "$root/cmake/wasm_sources.sh"
mapfile -t sources < <(wasm_sources "$root")
sources+=("$root/bindings/toktxt_c.cpp")
# build NAME [FLAG...]: the module in $work/NAME.wasm, its factory in $work/NAME.js. The factory
# is handed the module's bytes (wasmBinary) by index.js, so it never fetches nor reads a file,
# whatever the runtime.
build() {
  local name=$1
  shift
  em++ -std=c++20 -O2 -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Werror -fexceptions \
    -I"$root" -I"$root/include" -include "$root/web/compat.h" -DTOKTXT_VERSION="\"$version\"" \
    "$@" "${sources[@]}" -o "$work/$name.js" \
    -sMODULARIZE=1 -sEXPORT_ES6=1 -sEXPORT_NAME=createToktxtModule -sENVIRONMENT=web,worker \
    -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_FUNCTIONS=_malloc,_free \
    -sEXPORTED_RUNTIME_METHODS=HEAPU8
}
build simd -msimd128 -msse2 &
simd=$!
build plain
wait "$simd"
if ! cmp -s <(sed 's/simd\.wasm/MODULE.wasm/g' "$work/simd.js") \
  <(sed 's/plain\.wasm/MODULE.wasm/g' "$work/plain.js"); then
  echo "npm/build.sh: the two builds' JavaScript differ" >&2
  exit 1
fi
cp "$work/simd.wasm" "$out/toktxt-simd.wasm"
cp "$work/plain.wasm" "$out/toktxt.wasm"
{
  echo "// The factory of the TOKTXT library's WebAssembly module (emscripten), for index.js."
  cat "$work/simd.js"
} >"$out/toktxt-module.js"
cp "$npm_dir/index.js" "$npm_dir/index.d.ts" "$npm_dir/README.md" "$out/"
sed "s/@VERSION@/$version/" "$npm_dir/package.json.in" >"$out/package.json"
echo "npm package built in $out"
