// The npm package's side of bench/packages_run.py: the programs of a folder converted by the
// package's convert(), timed as the other sides time themselves (bench/packages_bench.cpp).
//
//   node bench/packages_run.mjs PACKAGE_DIR FOLDER PASSES OPTIONS [plain]
//
// OPTIONS is "/p" (the listing's bytes) or "/p/u" (a string through code page 437); "plain" runs
// the module without wasm SIMD, as a runtime that validates no SIMD gets it. Prints one JSON line:
// {"name", "pass_ns": [...], "program_ns": [...]}.
import { readdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [packageDir, folder, passesText, optionWords, plain] = process.argv.slice(2);
if (!packageDir || !folder || !passesText || !optionWords) {
  console.error('usage: node bench/packages_run.mjs PACKAGE_DIR FOLDER PASSES /p|/p/u [plain]');
  process.exit(2);
}
const validate = WebAssembly.validate;
if (plain === 'plain') WebAssembly.validate = () => false;
const toktxt = await import(pathToFileURL(resolve(packageDir, 'index.js')).href);
WebAssembly.validate = validate;
if (toktxt.simd !== (plain !== 'plain')) throw new Error('the module meant did not load');

const passes = Number(passesText);
const options = optionWords === '/p/u' ? { protected: true, codePage: 437 } : { protected: true };
const programs = readdirSync(folder).filter((name) => /\.bas$/i.test(name)).sort()
  .map((name) => new Uint8Array(readFileSync(join(folder, name))));
const now = () => process.hrtime.bigint();
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

let made = 0;
for (const program of programs) made += toktxt.convert(program, options).listing.length;
const passNs = [];
for (let pass = 0; pass < passes; pass++) {
  const start = now();
  for (const program of programs) made += toktxt.convert(program, options).listing.length;
  passNs.push(Number(now() - start));
}
const programNs = programs.map((program) => {
  const times = [];
  for (let pass = 0; pass < passes; pass++) {
    const start = now();
    made += toktxt.convert(program, options).listing.length;
    times.push(Number(now() - start));
  }
  return median(times);
});
console.log(JSON.stringify({
  name: 'npm package' + (toktxt.simd ? ' (wasm SIMD)' : ' (no SIMD)'), made, pass_ns: passNs,
  program_ns: programNs,
}));
