// What the tests of the npm package share: the folders of real files, the built tool whose bytes
// the package must give, and the tool's runs. npm/test.sh runs them from a fresh folder where the
// package's tarball is installed, so that they import the package as its users do.
//
// TOKTXT_CORPUS_DIR (the real programs), TOKTXT_KINDS_DIR (the real files of every kind),
// TOKTXT_BIN (the tool) and TOKTXT_SOURCE_DIR (the checkout, for tests/corpus_listings.sha256)
// name them; a test that needs one skips, saying so, where it is absent.
import { createHash } from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync }
  from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const source = process.env.TOKTXT_SOURCE_DIR;
export const corpusDir = process.env.TOKTXT_CORPUS_DIR || (source && join(source, '..', 'shared', 'corpus'));
export const kindsDir = process.env.TOKTXT_KINDS_DIR || (source && join(source, '..', 'shared', 'kinds'));
export const tool = process.env.TOKTXT_BIN || (source && join(source, 'build', 'toktxt'));

const isFolder = (path) => Boolean(path) && existsSync(path) && statSync(path).isDirectory();

/** The corpus's programs (its *.BAS files, in any case) by name: [{name, bytes}]. */
export function corpusPrograms() {
  if (!isFolder(corpusDir)) return [];
  return readdirSync(corpusDir).filter((name) => /\.bas$/i.test(name)).sort()
    .map((name) => ({ name, bytes: new Uint8Array(readFileSync(join(corpusDir, name))) }));
}

/** The reason a test cannot run (its `skip`), or false: the corpus, the kinds folder or the tool
 * absent. */
export const noCorpus = corpusPrograms().length > 0 ? false :
  'no corpus of real programs at ' + corpusDir + ' (TOKTXT_CORPUS_DIR)';
export const noKinds = isFolder(kindsDir) ? false :
  'no folder of real files of every kind at ' + kindsDir + ' (TOKTXT_KINDS_DIR)';
export const noTool = tool && existsSync(tool) ? false :
  'no built tool at ' + tool + ' (TOKTXT_BIN) to compare with';

export function sha256(bytes) {
  return createHash('sha256').update(bytes).digest('hex');
}

/** tests/corpus_listings.sha256: {name: {options: digest}}. */
export function recordedDigests() {
  const recorded = {};
  for (const line of readFileSync(join(source, 'tests', 'corpus_listings.sha256'), 'utf8')
    .split('\n')) {
    if (line === '' || line.startsWith('#')) continue;
    const [, digest, options, name] = line.match(/^(\S+)\s+(\S+)\s+(.*)$/);
    (recorded[name] ||= {})[options] = digest;
  }
  return recorded;
}

/** What a text-mode transfer does to a file: a CR put before every LF. */
export function damage(bytes) {
  const damaged = [];
  for (const byte of bytes) {
    if (byte === 0x0a) damaged.push(0x0d);
    damaged.push(byte);
  }
  return new Uint8Array(damaged);
}

export const asBytes = (listing) =>
  typeof listing === 'string' ? new TextEncoder().encode(listing) : listing;

/** The tool run on `input`, as the file `name` in a folder of its own, with `args` behind the
 * names of the input and the output ("-": standard output). Gives {status, out, err, output (the
 * file written as the output, or null), lines (the console lines, without the empty ones)}. */
export function runTool(input, args, { name = 'INPUT.BAS', output = '-' } = {}) {
  const folder = mkdtempSync(join(tmpdir(), 'toktxt-npm-'));
  try {
    writeFileSync(join(folder, name), input);
    const done = spawnSync(tool, [name, output, ...args], { cwd: folder, stdio: 'pipe' });
    const written = join(folder, output);
    const kept = output !== '-' && existsSync(written) ? new Uint8Array(readFileSync(written)) : null;
    const console = output === '-' ? done.stderr : done.stdout;
    const report = output === '-' ? null : join(folder, 'report.json');
    return {
      status: done.status,
      out: new Uint8Array(done.stdout),
      err: new Uint8Array(done.stderr),
      output: kept,
      lines: console.toString('utf8').split('\r\n').filter((line) => line !== ''),
      record: report && existsSync(report) ?
        JSON.parse(readFileSync(report, 'utf8').split('\n')[0]) : null,
    };
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}
