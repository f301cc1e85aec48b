// Times toktxt.convert of the page's toktxt.js in node: the module built with wasm SIMD against
// the one without (the one a browser without SIMD gets), over the programs of a folder; with
// --against, against another build of the page too.
//
//   node bench/page_run.js TOKTXT_JS FOLDER [ROUNDS] [--against OTHER_TOKTXT_JS]
//
// Each round converts every program of FOLDER (its *.BAS files, in any case) 10 times with each
// module, in an order that turns each round, with /P and with /P /U; the figures are the medians
// over ROUNDS (default 15) rounds, with their minimum and maximum, the ratio paired by round.
// With --against the other build's two modules run in the same rounds, after every program's
// outcome, listing, report, sentence, spans and JSON object are checked to be the same as the
// first build's, as they are and with /P, /P /U, /P /L and /F.
'use strict';
const fs = require('fs');
const path = require('path');
const vm = require('vm');

const args = process.argv.slice(2);
const against = args.indexOf('--against');
const otherJs = against < 0 ? null : args.splice(against, 2)[1];
const [toktxtJs, folder, roundsText] = args;
if (!toktxtJs || !folder || (against >= 0 && !otherJs)) {
  console.error('usage: node bench/page_run.js TOKTXT_JS FOLDER [ROUNDS] [--against OTHER_TOKTXT_JS]');
  process.exit(2);
}
const rounds = Number(roundsText || 15);
const passes = 10;

// toktxt.js defines the global toktxt, taking the bytes of the modules beside it from
// globalThis.toktxtModules; run twice, once as a browser without SIMD sees it.
function load(file, withSimd) {
  globalThis.toktxtModules = {};
  for (const name of ['toktxt-simd.wasm', 'toktxt.wasm']) {
    globalThis.toktxtModules[name] = fs.readFileSync(path.join(path.dirname(file), name));
  }
  const validate = WebAssembly.validate;
  if (!withSimd) WebAssembly.validate = () => false;
  vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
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

// What a conversion gives, as one text to compare.
const outputOf = (module, program, options) => {
  const result = module.convert(program, Object.assign({ spans: true }, options));
  return JSON.stringify(Object.assign({}, result, { listing: Buffer.from(result.listing).toString('base64') }));
};

(async () => {
  const simd = await load(toktxtJs, true);
  const plain = await load(toktxtJs, false);
  const others = otherJs === null ? null : { simd: await load(otherJs, true), plain: await load(otherJs, false) };
  const programs = fs.readdirSync(folder).filter((name) => /\.bas$/i.test(name)).sort()
    .map((name) => new Uint8Array(fs.readFileSync(path.join(folder, name))));
  const bytes = programs.reduce((sum, program) => sum + program.length, 0);
  console.log(`Folder: ${folder} (${programs.length} programs, ${bytes} bytes), ` +
    `${rounds} rounds of ${passes} passes`);
  if (others !== null) {
    const optionSets = [{}, { decipher: true }, { decipher: true, codePage: 437 },
      { decipher: true, gwbasic: true }, { fix: true }];
    let compared = 0;
    for (const options of optionSets) {
      for (const program of programs) {
        for (const kind of ['simd', 'plain']) {
          const mine = kind === 'simd' ? simd : plain;
          if (outputOf(mine, program, options) !== outputOf(others[kind], program, options)) {
            throw new Error('the two builds differ on a program with ' + JSON.stringify(options));
          }
          compared++;
        }
      }
    }
    console.log(`${toktxtJs} and ${otherJs}: the same outputs for all ${compared} conversions`);
  }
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
    if (others !== null) {
      const theirs = { simd: [], plain: [] };
      for (let round = 0; round < rounds; round++) {
        for (const kind of round % 2 === 0 ? ['simd', 'plain'] : ['plain', 'simd']) {
          const mine = time(kind === 'simd' ? simd : plain);
          theirs[kind].push(time(others[kind]) / mine);
        }
      }
      console.log(`${''.padEnd(6)} ${otherJs} / ${toktxtJs}: with SIMD ${spread(theirs.simd)}, ` +
        `without ${spread(theirs.plain)}`);
    }
  }
})().catch((error) => {
  console.error(String(error));
  process.exit(1);
});
