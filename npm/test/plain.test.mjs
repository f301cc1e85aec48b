// The module without wasm SIMD, which a runtime that validates no SIMD gets (told so here, as
// the page's tests tell the browser): the same listings, byte for byte, as the tool's.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { asBytes, corpusPrograms, damage, noCorpus, recordedDigests, sha256 } from './common.mjs';

const validate = WebAssembly.validate;
WebAssembly.validate = () => false;
const toktxt = await import('toktxt');
WebAssembly.validate = validate;

test('the module without SIMD is the one that runs', () => {
  assert.equal(toktxt.simd, false);
});

test('its listings are the recorded ones', { skip: noCorpus }, () => {
  const recorded = recordedDigests();
  for (const { name, bytes } of corpusPrograms()) {
    for (const [options, given, input] of [['/p', { protected: true }, bytes],
      ['/p/u', { protected: true, codePage: 437 }, bytes],
      ['/p/f', { protected: true, fix: true }, damage(bytes)]]) {
      const { listing } = toktxt.convert(input, given);
      assert.equal(sha256(asBytes(listing)), recorded[name][options], name + ' under ' + options);
    }
    const listing = toktxt.convert(bytes, { protected: true }).listing;
    assert.equal(sha256(toktxt.tokenize(listing)), recorded[name]['/t'], name + ' under /t');
  }
});
