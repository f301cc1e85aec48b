# Sourced by web/build.sh and npm/build.sh: wasm_build ROOT BUILD_DIR TARGET... builds the
# WebAssembly modules TARGET... (cmake/wasm_modules.cmake: toktxt_page, toktxt_npm) with
# emscripten, through emcmake cmake, twice: with wasm SIMD in BUILD_DIR/simd and without in
# BUILD_DIR/plain, each module TARGET/toktxt.wasm there beside its factory TARGET/toktxt.js. A
# BUILD_DIR built before is built again where its sources changed. Fails, with the end of the
# build's output, when a build fails (a warning fails it) or the two builds' factories differ.
wasm_build() {
  local root=$1 dir=$2 variant simd target
  shift 2
  mkdir -p "$dir"
  for variant in simd plain; do
    simd=OFF
    [ "$variant" = simd ] && simd=ON
    if ! { emcmake cmake -S "$root" -B "$dir/$variant" -DCMAKE_BUILD_TYPE=Release \
      -DTOKTXT_WASM_SIMD="$simd" -DTOKTXT_WARNINGS_AS_ERRORS=ON &&
      cmake --build "$dir/$variant" --parallel 3 --target "$@"; } >"$dir/$variant.log" 2>&1; then
      tail -40 "$dir/$variant.log" >&2
      echo "wasm_build: the $variant build failed" >&2
      return 1
    fi
  done
  for target in "$@"; do
    if ! cmp -s "$dir/simd/$target/toktxt.js" "$dir/plain/$target/toktxt.js"; then
      echo "wasm_build: the two builds' factories of $target differ" >&2
      return 1
    fi
  done
}
