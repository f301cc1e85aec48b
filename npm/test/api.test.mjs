// The package's face: the module with SIMD where the runtime has it, what each call takes and
// gives, and the parts of a listing.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as toktxt from 'toktxt';
import { corpusPrograms, noCorpus } from './common.mjs';

test('the module with SIMD runs where the runtime validates SIMD', () => {
  assert.equal(toktxt.simd, true, 'this node validates wasm SIMD: the SIMD module must run');
});

test('a Buffer, an ArrayBuffer and another view give the same', { skip: noCorpus }, () => {
  for (const { bytes } of corpusPrograms().slice(0, 5)) {
    const made = toktxt.convert(bytes, { protected: true });
    assert.deepEqual(toktxt.convert(Buffer.from(bytes), { protected: true }), made);
    assert.deepEqual(toktxt.convert(bytes.slice().buffer, { protected: true }), made);
    assert.deepEqual(toktxt.convert(new DataView(bytes.slice().buffer), { protected: true }), made);
    // A view into the middle of a larger buffer: only its own bytes.
    const larger = new Uint8Array(bytes.length + 8);
    larger.set(bytes, 4);
    assert.deepEqual(toktxt.convert(larger.subarray(4, 4 + bytes.length), { protected: true }),
      made);
  }
});

test('lf ends every line in LF alone', { skip: noCorpus }, () => {
  for (const { bytes } of corpusPrograms()) {
    const listing = toktxt.convert(bytes, { protected: true, codePage: 437 }).listing;
    assert.equal(toktxt.convert(bytes, { protected: true, codePage: 437, lf: true }).listing,
      listing.replaceAll('\r\n', '\n'));
  }
});

test('a string text is read through code page 437 by default', { skip: noCorpus }, () => {
  for (const { bytes } of corpusPrograms()) {
    const text = toktxt.convert(bytes, { protected: true, codePage: 437 }).listing;
    assert.deepEqual(toktxt.tokenize(text), toktxt.tokenize(text, { codePage: 437 }));
    assert.deepEqual(toktxt.tokenize(text),
      toktxt.tokenize(new TextEncoder().encode(text), { codePage: 437 }));
  }
});

test('line numbers, keywords and the rest are told apart', () => {
  const text = '10 GOTO 20\r\n20 PRINT "A";X \'B\r\n';
  const { listing, spans } = toktxt.annotate(toktxt.tokenize(text), { codePage: 437 });
  assert.equal(listing, text);
  assert.deepEqual(spans.map((s) => [listing.slice(s.offset, s.offset + s.length), s.kind]), [
    ['10', 'line-number'], [' ', 'text'], ['GOTO', 'keyword'], [' ', 'text'],
    ['20', 'line-reference'], ['\r\n', 'text'], ['20', 'line-number'], [' ', 'text'],
    ['PRINT', 'keyword'], [' ', 'text'], ['"A"', 'string'], [';X ', 'text'], ['\'B', 'comment'],
    ['\r\n', 'text'],
  ]);
});

test('missing line references are the lines referred to and absent', () => {
  const program = toktxt.tokenize('10 GOTO 30\r\n20 GOSUB 10:GOSUB 50\r\n30 ON ERROR GOTO 0\r\n');
  assert.deepEqual(toktxt.convert(program).outcome.missingLineReferences, [50]);
});
