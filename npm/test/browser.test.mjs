// The package in a browser (headless Chromium, driven by the page's playwright-core from
// web/node_modules, which web/build.sh installs): the installed package served over HTTP from
// 127.0.0.1, imported by a page as an ES module, which fetches the module its browser validates
// (with SIMD, and told that SIMD does not validate, without) and gives what the package gives in
// node, listings, words and all. CHROMIUM names the browser, else chromium on PATH.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import { dirname, extname, join, normalize } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import * as toktxt from 'toktxt';

const source = process.env.TOKTXT_SOURCE_DIR;
const packageDir = dirname(fileURLToPath(import.meta.resolve('toktxt')));
let chromium = null;
let browserPath = process.env.CHROMIUM || '';
try {
  chromium = createRequire(join(source, 'web', 'package.json'))('playwright-core').chromium;
  browserPath ||= execFileSync('sh', ['-c', 'command -v chromium || command -v chromium-browser'],
    { encoding: 'utf8' }).trim();
} catch {
  // Told by the skip below.
}
const noBrowser = chromium && browserPath ? false :
  'no playwright-core in web/node_modules (web/build.sh installs it) or no chromium on PATH';

const demo = new Uint8Array(readFileSync(join(source, 'samples', 'DEMO.BAS')));
const text = new TextEncoder().encode('10 PRINT 1\r\n');

// What the page does with the package: every answer as plain data, bytes as arrays.
async function inPage([demoBytes, textBytes]) {
  const t = await import('/index.js');
  const caught = (call) => {
    try {
      call();
      return null;
    } catch (error) {
      return { name: error.name, messages: error.messages, kind: error.kind, hint: error.hint };
    }
  };
  const demoArray = new Uint8Array(demoBytes);
  return {
    simd: t.simd,
    listing: Array.from(t.convert(demoArray).listing),
    text: t.convert(demoArray, { codePage: 437, lf: true }).listing,
    spans: t.annotate(demoArray, { protected: true }).spans.length,
    program: Array.from(t.tokenize(t.convert(demoArray).listing)),
    refusal: caught(() => t.convert(new Uint8Array(textBytes))),
  };
}

test('in a browser the package gives what it gives in node', { skip: noBrowser }, async () => {
  const server = createServer((request, response) => {
    const name = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const types = { '.js': 'text/javascript', '.wasm': 'application/wasm', '.html': 'text/html' };
    try {
      const bytes = name === '/' ? Buffer.from('<!doctype html><title>toktxt</title>') :
        readFileSync(join(packageDir, name));
      response.writeHead(200, { 'Content-Type': types[extname(name)] || 'text/html' });
      response.end(bytes);
    } catch {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const browser = await chromium.launch({ executablePath: browserPath, args: ['--disable-gpu',
    '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic'] });
  try {
    const expected = {
      listing: Array.from(toktxt.convert(demo).listing),
      text: toktxt.convert(demo, { codePage: 437, lf: true }).listing,
      spans: toktxt.annotate(demo, { protected: true }).spans.length,
      program: Array.from(toktxt.tokenize(toktxt.convert(demo).listing)),
    };
    let refusal;
    try {
      toktxt.convert(text);
    } catch (error) {
      refusal = { name: error.name, messages: error.messages, kind: error.kind, hint: error.hint };
    }
    for (const simd of [true, false]) {
      const page = await browser.newPage();
      if (!simd) await page.addInitScript(() => { WebAssembly.validate = () => false; });
      const errors = [];
      page.on('pageerror', (error) => errors.push(error.message));
      await page.goto('http://127.0.0.1:' + server.address().port + '/');
      const got = await page.evaluate(inPage, [Array.from(demo), Array.from(text)]);
      assert.deepEqual(errors, []);
      assert.deepEqual(got, { simd, ...expected, refusal }, simd ? 'with SIMD' : 'without SIMD');
      await page.close();
    }
  } finally {
    await browser.close();
    server.close();
  }
});
