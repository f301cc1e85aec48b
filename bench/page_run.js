// Times toktxt.convert of the page's toktxt.js in node: the module built with wasm SIMD against
// the one without (the one a browser without SIMD gets), over the programs of a folder.
//
//   node bench/page_run.js TOKTXT_JS FOLDER [ROUNDS]
//
// Each round converts every program of FOLDER (its *.BAS files, in any case) 10 times with each
// module, in an order that turns each round, with /P and with /P /U; the figures are the medians
// over ROUNDS (default 15) rounds, with their minimum and maximum, the ratio paired by round.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const [toktxtJs, folder, roundsText] = process.argv.slice(2);
if (!toktxtJs || !folder) {
  console.error('usage: node bench/page_run.js TOKTXT_JS FOLDER [ROUNDS]');
  process.exit(2);
}
const rounds = Number(roundsText || 15);
const passes = 10;
const source = fs.readFileSync(toktxtJs, 'utf8');
// The modules lie beside toktxt.js; toktxt.js takes their bytes from globalThis.toktxtModules.
globalThis.toktxtModules = {};
for (const name of ['toktxt-simd.wasm', 'toktxt.wasm']) {
  globalThis.toktxtModules[name] = fs.readFileSync(path.join(path.dirname(toktxtJs), name));
}

// toktxt.js defines the global toktxt; run twice, once as a browser without SIMD sees it.
function load(withSimd) {
  const validate = WebAssembly.validate;
  if (!withSimd) WebAssembly.validate = () => false;
  vm.runInThisContext(source, { filename: toktxtJs });
  WebAssembly.validate = validate;
  const loaded = globalThis.toktxt;
  if (loaded.simd !== withSimd) throw new Error('the module with' + (withSimd ? '' : 'out') +
    ' SIMD did not load (toktxt.simd is ' + loaded.simd + ')');
  return loaded.ready;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};
const spread = (values) => median(values).toFixed(2) + ' (' + Math.min(...values).toFixed(2) +
  '-' + Math.max(...values).toFixed(2) + ')';

(async () => {
  const simd = await load(true);
  const plain = await load(false);
  const programs = fs.readdirSync(folder).filter((name) => /\.bas$/i.test(name)).sort()
    .map((name) => new Uint8Array(fs.readFileSync(path.join(folder, name))));
  const bytes = programs.reduce((sum, program) => sum + program.length, 0);
  console.log(`Folder: ${folder} (${programs.length} programs, ${bytes} bytes), ` +
    `${rounds} rounds of ${passes} passes`);
  for (const [title, options] of [['/P', { decipher: true }],
    ['/P /U', { decipher: true, codePage: 437 }]]) {
    // The two modules write the same listings.
    for (const program of programs) {
      const a = simd.convert(program, options);
      const b = plain.convert(program, options);
      if (Buffer.compare(Buffer.from(a.listing), Buffer.from(b.listing)) !== 0 ||
          a.report !== b.report) {
        throw new Error('the listings of the two modules differ');
      }
    }
    const time = (module) => {
      const start = process.hrtime.bigint();
      for (let pass = 0; pass < passes; pass++) {
        for (const program of programs) module.convert(program, options);
      }
      return Number(process.hrtime.bigint() - start) / 1e6 / passes;
    };
    const times = { simd: [], plain: [], ratio: [] };
    time(simd);
    time(plain);
    for (let round = 0; round < rounds; round++) {
      let s;
      let p;
      if (round % 2 === 0) {
        s = time(simd);
        p = time(plain);
      } else {
        p = time(plain);
        s = time(simd);
      }
      times.simd.push(s);
      times.plain.push(p);
      times.ratio.push(p / s);
    }
    console.log(`${title.padEnd(6)} with SIMD ${spread(times.simd)} ms a pass, ` +
      `without ${spread(times.plain)} ms, without / with ${spread(times.ratio)}`);
  }
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
