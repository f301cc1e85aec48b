#!/usr/bin/env bash
# Tests the npm package built into PACKAGE_DIR (npm/build.sh) as its users get it: `npm pack`
# makes its tarball, `npm install ./toktxt-VERSION.tgz` installs it into a fresh folder, and
# node's test runner runs npm/test/*.test.mjs there against the tool's bytes (TOKTXT_BIN, default
# build/toktxt) over the corpus (TOKTXT_CORPUS_DIR, default ../shared/corpus) and the kinds
# folder (TOKTXT_KINDS_DIR, default ../shared/kinds), and in headless Chromium (CHROMIUM, else
# chromium on PATH, driven by web/node_modules' playwright-core); then tsc checks the
# declarations (npm/test/types.ts).
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: npm/test.sh PACKAGE_DIR" >&2
  exit 2
fi
npm_dir=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$npm_dir")
package=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tarball=$(cd "$work" && npm pack "$package" --silent)
echo "packed $tarball: $(tar -tzf "$work/$tarball" | sed 's|^package/||' | sort | tr '\n' ' ')"
fresh=$work/fresh
mkdir "$fresh"
(cd "$fresh" && npm init -y >/dev/null &&
  npm install "../$tarball" --no-audit --no-fund --loglevel=error >/dev/null)
cp "$npm_dir"/test/*.mjs "$npm_dir/test/types.ts" "$fresh/"
(cd "$fresh" && TOKTXT_SOURCE_DIR=$root TOKTXT_BIN=${TOKTXT_BIN:-$root/build/toktxt} \
  node --test ./*.test.mjs)
(cd "$fresh" && tsc --noEmit --strict --target es2022 --module es2022 --moduleResolution node \
  types.ts 2>&1 || { echo "tsc: the declarations do not give the types meant"; exit 1; })
echo "tsc: the declarations give the types meant"
