#!/usr/bin/env bash
# Builds the npm package toktxt into PACKAGE_DIR (web/build.sh runs it for OUT/npm): the library,
# front/ and the C interface (bindings/toktxt_c.cpp) compiled to WebAssembly with emscripten from
# the CMake targets, with wasm SIMD (toktxt-simd.wasm) and without (toktxt.wasm), the module's
# factory as an ES module (toktxt-module.js, the same for both), the entry index.js with its
# TypeScript declarations, package.json with the project's version and README.md. `npm pack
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

# The module from the CMake targets (cmake/wasm_modules.cmake: toktxt_npm), with wasm SIMD and
# without, in the build folders TOKTXT_WASM_BUILD_DIR names (web/build.sh's, which holds it
# already), else in a folder of its own. Its factory is handed the module's bytes (wasmBinary) by
# index.js, so it never fetches nor reads a file, whatever the runtime.
source "$root/cmake/wasm_build.sh"
build=${TOKTXT_WASM_BUILD_DIR:-$work/wasm}
wasm_build "$root" "$build" toktxt_npm
cp "$build/simd/toktxt_npm/toktxt.wasm" "$out/toktxt-simd.wasm"
cp "$build/plain/toktxt_npm/toktxt.wasm" "$out/toktxt.wasm"
{
  echo "// The factory of the TOKTXT library's WebAssembly module (emscripten), for index.js."
  cat "$build/simd/toktxt_npm/toktxt.js"
} >"$out/toktxt-module.js"
cp "$npm_dir/index.js" "$npm_dir/index.d.ts" "$npm_dir/README.md" "$out/"
sed "s/@VERSION@/$version/" "$npm_dir/package.json.in" >"$out/package.json"
echo "npm package built in $out"
