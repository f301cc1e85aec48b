// The real files of every kind an archive holds (TOKTXT_KINDS_DIR; SOURCES.txt there says what
// each is): their kind, and what convert() makes of each, in the tool's words.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import * as toktxt from 'toktxt';
import { kindsDir, noKinds, noTool, runTool } from './common.mjs';

// Each file and its kind, as SOURCES.txt describes it.
const kinds = {
  '3DDEMO.BAS': 'text', // another BASIC's source, no line numbers
  'BOWLING.BAS': 'text',
  'CONTROL.BAS': 'text',
  'DATAB.BAS': 'quickbasic',
  'FONT.BMP': 'other', // starts with 0xFF bytes, no program
  'KBDFIX.BAS': 'text',
  'MOVES.WRI': 'wordperfect',
  'NEWSINCE.rtf': 'utf16',
  'PUMPKIN': 'program',
  'TREK.PRG': 'program',
  'WILLTELL.BAS': 'text',
  'XMAS.BAS': 'bsave',
};

test('the table holds every file of the folder', { skip: noKinds }, () => {
  assert.deepEqual(readdirSync(kindsDir).filter((name) => name !== 'SOURCES.txt').sort(),
    Object.keys(kinds).sort());
});

for (const [name, kind] of Object.entries(kinds)) {
  test(name + ' is of its kind and converts as the tool does', { skip: noKinds || noTool }, () => {
    const data = new Uint8Array(readFileSync(join(kindsDir, name)));
    const told = toktxt.kind(data);
    assert.equal(told.kind, kind);
    const tool = runTool(data, []);
    if (kind === 'program') {
      const { listing, outcome } = toktxt.convert(data);
      assert.deepEqual(listing, tool.out);
      assert.ok(outcome.kind === 'program' && outcome.lines > 0);
      return;
    }
    assert.throws(() => toktxt.convert(data), (error) => error instanceof toktxt.NotAProgram &&
      JSON.stringify(error.messages) === JSON.stringify(tool.lines) && error.kind === told.kind &&
      error.hint === told.hint);
    assert.equal(told.hint === null, tool.lines.length === 1);
  });
}
