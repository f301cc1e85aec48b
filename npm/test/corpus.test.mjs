// Every program of the corpus through the package: its listings are the tool's, byte for byte,
// under every option set of tests/corpus_listings.sha256; its outcomes are the tool's JSON
// records; a listing tokenized back lists as it did.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as toktxt from 'toktxt';
import { asBytes, corpusPrograms, damage, noCorpus, noTool, recordedDigests, runTool, sha256 }
  from './common.mjs';

const programs = corpusPrograms();
// The option sets of the record as the package's options; "/p/f" converts the damaged copy.
const optionSets = {
  '-': {},
  '/p': { protected: true },
  '/p/l': { protected: true, gwbasic: true },
  '/p/u': { protected: true, codePage: 437 },
  '/p/u:850': { protected: true, codePage: 850 },
  '/p/f': { protected: true, fix: true },
};

test('every program is recorded, and every recorded one is there', { skip: noCorpus }, () => {
  const recorded = recordedDigests();
  assert.deepEqual(Object.keys(recorded).sort(), programs.map((p) => p.name));
  for (const [name, digests] of Object.entries(recorded)) {
    assert.deepEqual(Object.keys(digests).sort(),
      [...Object.keys(optionSets), '/p/d', '/t'].sort(), name);
  }
});

test('the listings are the recorded ones', { skip: noCorpus }, () => {
  const recorded = recordedDigests();
  for (const { name, bytes } of programs) {
    for (const [options, given] of Object.entries(optionSets)) {
      let listing;
      try {
        listing = toktxt.convert(options === '/p/f' ? damage(bytes) : bytes, given).listing;
        assert.equal(typeof listing === 'string', 'codePage' in given);
      } catch (error) {
        if (!(error instanceof toktxt.ProtectedProgram)) throw error;
        listing = new Uint8Array(0); // the tool writes nothing of a protected program without /p
      }
      assert.equal(sha256(asBytes(listing)), recorded[name][options], name + ' under ' + options);
    }
    // /t: the program that the /p listing tokenizes into.
    const listing = toktxt.convert(bytes, { protected: true }).listing;
    assert.equal(sha256(toktxt.tokenize(listing)), recorded[name]['/t'], name + ' under /t');
  }
});

test('a damaged copy without fix is the tool\'s', { skip: noCorpus || noTool }, () => {
  const recorded = recordedDigests();
  for (const { name, bytes } of programs) {
    const damaged = damage(bytes);
    const tool = runTool(damaged, ['/p'], { name: 'damaged.bas' });
    assert.equal(sha256(Buffer.concat([tool.out, tool.err])), recorded[name]['/p/d'], name);
    let converted;
    try {
      converted = toktxt.convert(damaged, { protected: true });
    } catch (error) {
      assert.ok(error instanceof toktxt.ToktxtError, name);
      assert.notEqual(tool.status, 0);
      assert.deepEqual(error.messages, tool.lines, name);
      continue;
    }
    assert.equal(tool.status, 0);
    assert.deepEqual(converted.listing, tool.out, name);
    assert.equal(tool.lines[0], 'damaged.bas converted into -');
    assert.deepEqual(converted.outcome.warnings, tool.lines.slice(1), name);
  }
});

test('the outcomes are the tool\'s JSON records', { skip: noCorpus || noTool }, () => {
  for (const { name, bytes } of programs) {
    for (const [input, args, given] of [[bytes, [], {}], [bytes, ['/p'], { protected: true }],
      [damage(bytes), ['/p', '/f'], { protected: true, fix: true }]]) {
      const { record } = runTool(input, [...args, '--json=report.json'], { output: 'OUT.ASC' });
      let outcome;
      try {
        outcome = toktxt.convert(input, given).outcome;
      } catch (error) {
        assert.equal(record.outcome, 'not converted');
        assert.deepEqual(record.messages, error.messages);
        continue;
      }
      assert.equal(record.outcome, 'converted');
      assert.deepEqual({
        kind: outcome.kind, damaged: outcome.damaged, repaired: outcome.repaired,
        deciphered: outcome.deciphered, unknown_tokens: outcome.unknownTokens,
        first_unknown_position: outcome.firstUnknownPosition, lines: outcome.lines,
        missing_line_references: outcome.missingLineReferences,
        messages: [record.messages[0], ...outcome.warnings],
      }, {
        kind: record.kind, damaged: record.damaged, repaired: record.repaired,
        deciphered: record.deciphered, unknown_tokens: record.unknown_tokens,
        first_unknown_position: record.first_unknown_position, lines: record.lines,
        missing_line_references: record.missing_line_references, messages: record.messages,
      }, name + ' ' + args.join(' '));
    }
  }
});

test('a listing tokenized back lists as it did', { skip: noCorpus }, () => {
  for (const { name, bytes } of programs) {
    const isProtected = toktxt.kind(bytes).kind === 'protected';
    for (const given of [{}, { gwbasic: true }]) {
      const { listing, outcome } = toktxt.convert(bytes, { protected: true, ...given });
      const made = toktxt.tokenize(listing, { protected: isProtected, ...given });
      assert.equal(made[0], bytes[0]);
      const again = toktxt.convert(made, { protected: true, ...given });
      assert.deepEqual(again.listing, listing, name);
      assert.deepEqual(again.outcome.missingLineReferences, outcome.missingLineReferences);
    }
    for (const codePage of [437, 850]) {
      const text = toktxt.convert(bytes, { protected: true, codePage }).listing;
      const listing = toktxt.convert(bytes, { protected: true }).listing;
      assert.deepEqual(toktxt.tokenize(text, { codePage }), toktxt.tokenize(listing), name);
    }
  }
});

test('the spans cover the listing in order, in characters of a string listing',
  { skip: noCorpus }, () => {
    for (const { name, bytes } of programs) {
      for (const codePage of [undefined, 437, 866]) {
        const { listing, spans, outcome } = toktxt.annotate(bytes, { protected: true, codePage });
        assert.deepEqual({ listing, outcome }, toktxt.convert(bytes, { protected: true, codePage }));
        let at = 0;
        for (const span of spans) {
          assert.equal(span.offset, at, name);
          assert.ok(span.length > 0 && toktxt.spanKinds.includes(span.kind));
          at += span.length;
        }
        assert.equal(at, listing.length, name);
        // Each byte of a listing stands for one character of a code page, a single UTF-16 unit.
        if (codePage !== undefined) {
          assert.deepEqual(spans, toktxt.annotate(bytes, { protected: true }).spans, name);
        }
      }
    }
  });
