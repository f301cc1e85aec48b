// Every way a file gives no listing or program: the exception of its kind, whose words are the
// tool's for the same bytes, and the part of the listing kept where the tool keeps one.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import * as toktxt from 'toktxt';
import { corpusPrograms, damage, noCorpus, noTool, runTool } from './common.mjs';

const bytes = (...parts) => new Uint8Array(parts.flatMap((part) =>
  typeof part === 'string' ? [...Buffer.from(part, 'latin1')] : [...part]));
// A program of one line, 10, whose statement bytes are `statement`, with the link GW-BASIC
// saves: the first line's address 0x126E plus the record's length.
function oneLine(statement) {
  const link = 0x126e + 5 + statement.length;
  return bytes([0xff, link & 0xff, link >> 8, 10, 0], statement, [0, 0, 0]);
}
// Bytes of no pattern a program's records would show.
const filler = (size) => Array.from({ length: size }, (_, i) => (i * 37 + 11) & 0xff);
const printLine = bytes('10 PRINT 1\r\n');
const utf16 = Buffer.from('\ufeff10 PRINT 1\r\n'.repeat(20), 'utf16le');

// Files that give no listing: name, bytes, options, the exception, what kind() tells.
const convertFailures = [
  ['empty', bytes(), {}, toktxt.EmptyFile, 'other'],
  ['a text listing', printLine, {}, toktxt.NotAProgram, 'text'],
  ['a BSAVE image', bytes([0xfd, 0, 0xb8, 0, 0, 0, 0x40], new Array(64).fill(0)), {},
    toktxt.NotAProgram, 'bsave'],
  ['a QuickBASIC program', bytes([0xfc, 0, 1], new Array(64).fill(0)), {}, toktxt.NotAProgram,
    'quickbasic'],
  ['a ZIP archive', bytes('PK\x03\x04', new Array(64).fill(0)), {}, toktxt.NotAProgram, 'other'],
  ['an executable', bytes('MZ\x90\x00', new Array(64).fill(0)), {}, toktxt.NotAProgram, 'other'],
  ['a JPEG photo', bytes(Buffer.from('ffd8ffe000104a46494600010100004800480000ffdb004300', 'hex'),
    filler(600)), {}, toktxt.NotAProgram, 'jpeg'],
  ['a WordPerfect document', bytes([0xff], 'WPC', [0x4a, 2, 0, 0, 1, 0x0a, 0],
    new Array(2744).fill(0x20)), {}, toktxt.NotAProgram, 'wordperfect'],
  ['a UTF-16 text', new Uint8Array(utf16), {}, toktxt.NotAProgram, 'utf16'],
  ['0xFF and no line records', bytes([0xff], filler(600)), {}, toktxt.NotAProgram, 'other'],
  ['a refused token', oneLine([0x10]), {}, toktxt.RefusedToken, 'program'],
  ['a refused token, /p', oneLine([0x1b]), { protected: true }, toktxt.RefusedToken, 'program'],
  ['a program cut short in its first line', oneLine([0x91, 0x20, 0x31]).subarray(0, 7), {},
    toktxt.CutShort, 'program'],
  ['a program too long', bytes([0xff], new Array(70000).fill(1)), {}, toktxt.TooLong, 'other'],
];

for (const [name, data, given, error, kind] of convertFailures) {
  test('a file without a listing raises with the tool\'s words: ' + name, { skip: noTool }, () => {
    assert.equal(toktxt.kind(data).kind, kind);
    let raised;
    assert.throws(() => toktxt.convert(data, given), (thrown) => (raised = thrown) instanceof error);
    const tool = runTool(data, given.protected ? ['/p'] : [], { output: 'INPUT.ASC' });
    assert.equal(tool.status, 1);
    assert.deepEqual(raised.messages, tool.lines);
    assert.equal(raised.message, tool.lines.join('\n'));
    assert.equal(raised.name, error.name);
    assert.ok(raised instanceof toktxt.ToktxtError && raised instanceof Error && raised.sentence);
    assert.throws(() => toktxt.annotate(data, given), (thrown) =>
      thrown instanceof error && thrown.message === raised.message);
    if (raised instanceof toktxt.NotAProgram) {
      const told = toktxt.kind(data);
      assert.deepEqual([raised.kind, raised.hint], [told.kind, told.hint]);
      assert.deepEqual(raised.messages.slice(1), told.hint === null ? [] : [told.hint]);
    }
  });
}

test('a protected program without protected is refused', { skip: noTool }, () => {
  const program = toktxt.tokenize(printLine, { protected: true });
  assert.equal(toktxt.kind(program).kind, 'protected');
  assert.throws(() => toktxt.convert(program), (error) => error instanceof toktxt.ProtectedProgram &&
    JSON.stringify(error.messages) === JSON.stringify(runTool(program, []).lines));
  const { listing, outcome } = toktxt.convert(program, { protected: true });
  assert.deepEqual(listing, printLine);
  assert.ok(outcome.deciphered && outcome.kind === 'protected');
});

test('a refused token tells the tool\'s position', { skip: noTool }, () => {
  const program = oneLine([0x91, 0x20, 0x0d]);
  const printed = runTool(program, []).lines[1].match(/^Position: (\d+) $/);
  assert.throws(() => toktxt.convert(program), (error) =>
    error.position === Number(printed[1]) && error.damaged === false);
});

test('a damaged program refused without fix advises it', { skip: noCorpus }, () => {
  let advised = 0;
  for (const { bytes: program } of corpusPrograms()) {
    try {
      toktxt.convert(damage(program), { protected: true });
    } catch (error) {
      if (!(error instanceof toktxt.RefusedToken)) throw error;
      assert.equal(error.damaged, error.messages.includes('Try again with the /F switch'));
      if (error.damaged) {
        advised++;
        const { listing, outcome } = toktxt.convert(damage(program), { protected: true, fix: true });
        assert.deepEqual(listing, toktxt.convert(program, { protected: true }).listing);
        assert.ok(outcome.repaired);
      }
    }
  }
  assert.ok(advised > 0, 'no damaged copy of the corpus is refused: the case is not tried');
});

test('a cut-short program keeps the tool\'s part', { skip: noCorpus || noTool }, () => {
  for (const { name, bytes: program } of corpusPrograms().slice(0, 8)) {
    const cut = program.subarray(0, Math.floor(program.length * 2 / 3));
    const tool = runTool(cut, ['/p'], { output: 'INPUT.ASC' });
    let raised;
    assert.throws(() => toktxt.convert(cut, { protected: true }),
      (error) => (raised = error) instanceof toktxt.CutShort);
    assert.deepEqual(raised.messages, tool.lines);
    assert.deepEqual(raised.listing, tool.output, name);
    const text = Buffer.from(raised.listing).toString('latin1');
    assert.ok(text.endsWith('\r\n') && raised.lines === text.split('\r\n').length - 1);
    assert.throws(() => toktxt.convert(cut, { protected: true, codePage: 437 }), (error) =>
      typeof error.listing === 'string' && error.listing.endsWith('\r\n') &&
      toktxt.convert(program, { protected: true, codePage: 437 }).listing.startsWith(error.listing));
  }
});

// Texts that stop the tokenizer: name, text, code page.
const lines = [];
for (let n = 1; n < 400; n++) lines.push(n + ' A$="' + 'B'.repeat(200) + '"\r\n');
const tokenizeFailures = [
  ['a line without a number', bytes('10 PRINT 1\r\nPRINT 2\r\n'), undefined],
  ['a line number above 65529', bytes('65530 PRINT\r\n'), undefined],
  ['a line too long once tokenized', bytes('10 PRINT "' + 'A'.repeat(300) + '"\r\n'), undefined],
  ['a program over 64 KB', bytes(lines.join('')), undefined],
  ['a number beyond its type', bytes('10 A=1E40\r\n'), undefined],
  ['a character not in the code page', new TextEncoder().encode('10 PRINT "\u20ac"\r\n'), 437],
  ['a 0 byte', bytes('10 PRINT \x00\r\n'), undefined],
];

for (const [name, text, codePage] of tokenizeFailures) {
  test('a text that stops the tokenizer raises with the tool\'s words: ' + name,
    { skip: noTool }, () => {
      let raised;
      assert.throws(() => toktxt.tokenize(text, { codePage }),
        (error) => (raised = error) instanceof toktxt.TokenizeStopped);
      const args = ['/t', ...(codePage ? ['/u:' + codePage] : [])];
      const tool = runTool(text, args, { name: 'INPUT.ASC', output: 'OUT.BAS' });
      assert.equal(tool.status, 1);
      assert.equal(tool.output, null);
      assert.deepEqual(raised.messages, tool.lines);
      assert.equal(tool.lines.at(-1), 'Line: ' + raised.line);
      assert.ok(raised.sentence);
    });
}

test('an unknown code page is refused in the tool\'s words', { skip: noTool }, () => {
  const refusal = runTool(printLine, ['/u:999']).lines;
  for (const call of [() => toktxt.convert(oneLine([0x91]), { codePage: 999 }),
    () => toktxt.annotate(oneLine([0x91]), { codePage: 999 }),
    () => toktxt.tokenize(printLine, { codePage: 999 })]) {
    assert.throws(call, (error) => error instanceof toktxt.UnknownCodePage &&
      JSON.stringify(error.messages) === JSON.stringify(refusal) && error.codePage === 999);
  }
  for (const codePage of [0, -437, 2 ** 40]) {
    assert.throws(() => toktxt.convert(oneLine([0x91]), { codePage }),
      { name: 'UnknownCodePage', message: 'Unknown code page: ' + codePage });
  }
});

test('wrong types are type errors', () => {
  for (const call of [() => toktxt.convert('10 PRINT'), () => toktxt.kind(null),
    () => toktxt.convert(bytes([0xff]), { codePage: '437' }),
    () => toktxt.tokenize(printLine, { codePage: 1.5 })]) {
    assert.throws(call, TypeError);
  }
});
