// The page driven in headless Chromium by playwright-core, as people use it: files, a folder and
// ZIP files chosen and dropped, 2,000 files at once, the reader's tools, print, a narrow screen.
// What it shows and saves is checked against the built tool's own output for the same files.
//
//   node web/test_browser.js PAGE_DIR CORPUS_DIR TOOL BROWSER WORK_DIR [KINDS_DIR]
//
// PAGE_DIR is the built page (web/build.sh); screenshots of each state go into it (shot-*.png),
// with print.pdf. CORPUS_DIR (real programs) and KINDS_DIR (real files of every kind an archive
// holds) may be absent: the checks that need them are skipped, with a message. Prints "ok - ..." and "not ok - ..." lines, "# ..." figures, and exits 1 on a fault.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');
const { execFileSync } = require('child_process');
const { chromium } = require('playwright-core');
const { makeZip, deflatedZeros } = require('./test_zip.js');

const [pageDir, corpusDir, tool, browserPath, workDir, kindsDir] = process.argv.slice(2);
let failures = 0;
function check(ok, description, detail) {
  console.log((ok ? 'ok - ' : 'not ok - ') + description + (ok || detail === undefined ? '' : ': ' + detail));
  if (!ok) failures++;
}
const figure = (text) => console.log('# ' + text);

// ---- The tool's own output for the files of the checks.

// The tool run on `input` with `switches` in a folder of its own; the file it left (or null).
let runs = 0;
function toolOutput(input, name, switches) {
  const dir = path.join(workDir, 'runs', String(++runs));
  fs.mkdirSync(dir, { recursive: true });
  fs.copyFileSync(input, path.join(dir, name));
  try {
    execFileSync(tool, [name, ...switches], { cwd: dir, stdio: 'ignore' });
  } catch (error) {
    // A refusal leaves no file; a cut program leaves its listing.
  }
  const left = fs.readdirSync(dir).filter((file) => file !== name);
  return left.length === 0 ? null : fs.readFileSync(path.join(dir, left[0]));
}
const lf = (bytes) => bytes.toString('utf8').replace(/\r\n/g, '\n');
// The listing the tool copies of a text found by -r into the -d folder, with `switches`.
function textCopy(input, switches) {
  const dir = path.join(workDir, 'runs', String(++runs));
  fs.mkdirSync(path.join(dir, 'in'), { recursive: true });
  fs.copyFileSync(input, path.join(dir, 'in', 'TEXT.BAS'));
  try {
    execFileSync(tool, ['-r', '-d', path.join(dir, 'out'), path.join(dir, 'in'), ...switches], { stdio: 'ignore' });
  } catch (error) { /* read below */ }
  return fs.readFileSync(path.join(dir, 'out', 'TEXT.ASC'));
}

const corpus = corpusDir && fs.existsSync(corpusDir) ?
  fs.readdirSync(corpusDir).filter((name) => /\.bas$/i.test(name)).sort()
    .map((name) => path.join(corpusDir, name)) : [];
if (corpus.length === 0) figure('no corpus at ' + corpusDir + ': the checks of real programs are skipped');

const made = path.join(workDir, 'made');
fs.mkdirSync(made, { recursive: true });
const put = (name, bytes) => {
  const file = path.join(made, name);
  fs.writeFileSync(file, bytes);
  return file;
};
const sample = path.join(__dirname, '..', 'samples', 'DEMO.BAS');
const programs = corpus.length > 0 ? corpus : [sample];
const largest = programs.reduce((a, b) => (fs.statSync(a).size >= fs.statSync(b).size ? a : b));
// A text listing named like a program (GAME.BAS holding text), as many archives hold them.
const textListing = put('TEXTPROG.BAS', toolOutput(largest, 'P.BAS', ['/p']));
// A protected program: the tool's /t /p of a listing.
const protectedProgram = put('SECRET.BAS', toolOutput(textListing, 'S.ASC', ['/t', '/p']));
// A program damaged by a text transfer: a CR before every LF byte.
const damagedProgram = put('DAMAGED.BAS', Buffer.from(fs.readFileSync(sample).toString('latin1')
  .replace(/\n/g, '\r\n'), 'latin1'));
const lookalikes = {
  'QB.BAS': [Buffer.from([0xFC, 1, 2, 3]), /QuickBASIC/],
  'IMAGE.BAS': [Buffer.from([0xFD, 0, 0xB8, 0, 0, 0x10, 0]), /BSAVE/],
  'GAME.EXE': [Buffer.from('MZ\x90\x00\x03\x00', 'latin1'), /^An executable program file, not a BASIC program\.$/],
  'BROKEN.ZIP': [Buffer.from('PK\x03\x04\x14\x00', 'latin1'), /ZIP/],
};
for (const name of Object.keys(lookalikes)) put(name, lookalikes[name][0]);

// The listing the reader shows of a program: the tool's /p /u.
const shownListing = (file, extra) => lf(toolOutput(file, 'X.BAS', ['/p', '/u', ...(extra || [])]));
// Of a text: the tool's /t, then the program's listing as GW-BASIC lists it (/p /l /u).
function shownOfText(file) {
  const program = put('tokenized-' + runs + '.BAS', toolOutput(file, 'T.ASC', ['/t']));
  return { program: fs.readFileSync(program), text: lf(toolOutput(program, 'X.BAS', ['/p', '/l', '/u'])) };
}

// A folder tree of the corpus (for the folder chooser and a dropped ZIP): programs at three
// depths, and a ZIP inside.
const tree = path.join(workDir, 'tree');
programs.forEach((file, i) => {
  const folder = path.join(tree, 'PROGS', ['', 'GAMES', 'GAMES/OLD'][i % 3]);
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(file, path.join(folder, path.basename(file)));
});
fs.writeFileSync(path.join(tree, 'PROGS', 'README.TXT'), 'not a program\r\n');
const zipFile = path.join(workDir, 'PROGS.ZIP');
const innerZip = path.join(tree, 'PROGS', 'INNER.ZIP');
execFileSync('zip', ['-qj', innerZip, textListing]);
execFileSync('zip', ['-qr', zipFile, 'PROGS'], { cwd: tree });
// Every file: the programs, README.TXT and the text inside INNER.ZIP.
const treePrograms = programs.length + 2;

// 2,000 files: the corpus copied under many names and folders, half of them as text listings
// made by the tool.
const many = path.join(workDir, 'many');
const listings = programs.map((file) => toolOutput(file, 'P.BAS', ['/p']));
for (let i = 0; i < 2000; i++) {
  const which = Math.floor(i / 2) % programs.length;
  const folder = path.join(many, 'SET' + String(i % 20).padStart(2, '0'), 'PART' + (i % 3));
  fs.mkdirSync(folder, { recursive: true });
  const stem = path.basename(programs[which], path.extname(programs[which])).slice(0, 4) + i;
  if (i % 2 === 0) fs.copyFileSync(programs[which], path.join(folder, stem + '.BAS'));
  else fs.writeFileSync(path.join(folder, stem + '.ASC'), listings[which]);
}

// ---- The page, from a local server and from the folder.

const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.txt': 'text/plain' };
const server = http.createServer((request, response) => {
  const name = decodeURIComponent(new URL(request.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
  const file = name.startsWith('many/') ? path.join(workDir, name) : path.join(pageDir, path.basename(name));
  if (!fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  const bytes = fs.readFileSync(file);
  response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
    'Content-Length': bytes.length });
  response.end(bytes);
});

async function main() {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  const browser = await chromium.launch({ executablePath: browserPath, args: ['--disable-gpu',
    '--no-first-run', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic'] });
  const shot = async (page, name) => {
    await page.screenshot({ path: path.join(pageDir, 'shot-' + name + '.png') });
    figure('screenshot ' + 'shot-' + name + '.png');
  };
  const newPage = async (width, height) => {
    const context = await browser.newContext({ viewport: { width, height }, acceptDownloads: true });
    const page = await context.newPage();
    page.on('pageerror', (error) => check(false, 'no error on the page', error.message));
    // The longest task of the main thread since the page began.
    await page.addInitScript(() => {
      window.longestTask = 0;
      new PerformanceObserver((found) => {
        for (const task of found.getEntries()) window.longestTask = Math.max(window.longestTask, task.duration);
      }).observe({ type: 'longtask', buffered: true });
    });
    return page;
  };
  const loaded = (page) => page.evaluate(() => new Promise((resolve) =>
    document.addEventListener('toktxt-loaded', () => resolve(), { once: true })));
  const rowsText = (page) => page.$$eval('.file-row', (rows) => rows.map((row) =>
    row.querySelector('.file-path').textContent + ' | ' + row.querySelector('.file-word').textContent));
  // The listing once every line is drawn (the first ones come at once, the rest after).
  const listingText = async (page) => {
    await page.waitForSelector('#listing[data-complete]', { state: 'attached' });
    return page.$eval('#listing', (element) => element.textContent);
  };
  const chooseRow = async (page, name) => {
    await page.fill('#filter-name', name);
    await page.click('.file-row');
    await page.fill('#filter-name', '');
  };
  const download = async (page, selector) => {
    const [saved] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    return { name: saved.suggestedFilename(), bytes: fs.readFileSync(await saved.path()) };
  };

  // Step 1: first load from the server; the files dropped while the module loads wait.
  {
    const page = await newPage(1280, 800);
    const fetched = [];
    page.on('response', async (response) => {
      try {
        fetched.push({ url: response.url(), size: (await response.body()).length });
      } catch (error) { /* a redirect has no body */ }
    });
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route(/toktxt(-simd)?\.wasm$/, async (route) => {
      await held;
      await route.continue();
    });
    await page.goto(base + 'index.html');
    const statusWhileLoading = await page.textContent('#status');
    await page.evaluate((bytes) => {
      const transfer = new DataTransfer();
      transfer.items.add(new File([new Uint8Array(bytes)], 'EARLY.BAS'));
      document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop',
        { dataTransfer: transfer, bubbles: true, cancelable: true }));
    }, Array.from(fs.readFileSync(sample)));
    const waiting = await page.textContent('#status');
    check(/Loading the converter/.test(statusWhileLoading) && /1 file waits/.test(waiting),
      'a file dropped while the converter loads waits', waiting);
    const done = loaded(page);
    release();
    await done;
    check((await rowsText(page)).join() === 'EARLY.BAS | Listed', 'the waiting file is taken',
      (await rowsText(page)).join());
    await page.waitForLoadState('networkidle');
    const bytes = fetched.reduce((sum, entry) => sum + entry.size, 0);
    figure('first load: ' + bytes + ' bytes in ' + fetched.length + ' files (' +
      fetched.map((entry) => path.basename(entry.url) + ' ' + entry.size).join(', ') + ')');
    check(bytes <= 400 * 1024, 'the first load is at most 400 KB', bytes + ' bytes');
    const modules = fetched.filter((entry) => /\.wasm(\.js)?$/.test(entry.url));
    check(modules.length === 1 && /\.wasm$/.test(modules[0].url),
      'only the module that the browser validates is fetched, as a file', modules.map((m) => m.url).join());
    await page.context().close();
  }

  // Step 2: from the folder (file://): the files people hold, chosen, without switches.
  const page = await newPage(1280, 800);
  await page.goto('file://' + path.join(pageDir, 'index.html'));
  await page.evaluate(() => toktxt.ready);
  // The time from the page's change event (the file handed to it) to the listing drawn.
  await page.evaluate(() => document.addEventListener('change', () => {
    window.handedAt = performance.now();
    window.longestTask = 0;
  }, { capture: true, once: true }));
  let done = loaded(page);
  await page.setInputFiles('#file-input', [largest]);
  const listedAfter = await (await page.waitForFunction(() =>
    document.querySelector('#listing .line-number') !== null && performance.now() - window.handedAt,
    null, { polling: 'raf' })).jsonValue();
  await listingText(page);
  await page.waitForTimeout(100);  // a long task is reported once it ended
  figure('choice to listing of ' + path.basename(largest) + ' (' + fs.statSync(largest).size +
    ' bytes): ' + Math.round(listedAfter) + ' ms, every line drawn with the longest task ' +
    Math.round(await page.evaluate(() => window.longestTask)) + ' ms');
  await done;
  check(await listingText(page) === shownListing(largest), 'the largest program is listed as the tool lists it');
  await shot(page, 'listing');

  done = loaded(page);
  await page.setInputFiles('#file-input', [textListing, protectedProgram, damagedProgram,
    ...Object.keys(lookalikes).map((name) => path.join(made, name))]);
  await done;
  const rows = await rowsText(page);
  const wordOf = (name) => (rows.find((row) => row.startsWith(name + ' |')) || '').split(' | ')[1];
  check(wordOf('TEXTPROG.BAS') === 'Tokenized', 'a text .BAS is tokenized', rows.join('; '));
  check(wordOf('SECRET.BAS') === 'Deciphered', 'a protected program is deciphered', rows.join('; '));
  check(wordOf('DAMAGED.BAS') === 'Damaged', 'a damaged program says so', rows.join('; '));
  for (const name of Object.keys(lookalikes)) {
    await chooseRow(page, name);
    const said = await page.textContent('#explanation');
    check(wordOf(name) === 'Not a program' && lookalikes[name][1].test(said),
      'a sentence on what ' + name + ' looks like', wordOf(name) + ': ' + said);
  }
  await shot(page, 'not-a-program');

  // The text: shown as the program made from it lists; saved as the tool's program, not
  // protected, under a name that is not its own.
  await chooseRow(page, 'TEXTPROG.BAS');
  const fromText = shownOfText(textListing);
  check(await listingText(page) === fromText.text, 'the text is shown as its program lists');
  let saved = await download(page, '#download-one');
  check(Buffer.compare(saved.bytes, fromText.program) === 0 && saved.bytes[0] === 0xFF,
    'the program made from the text is the tool\'s, not protected', saved.name);
  check(saved.name.toUpperCase() !== 'TEXTPROG.BAS', 'the program is not named like its input', saved.name);
  await shot(page, 'tokenized');
  await page.click('#options summary');
  await page.check('#option-protect');
  await chooseRow(page, 'TEXTPROG.BAS');
  saved = await download(page, '#download-one');
  check(Buffer.compare(saved.bytes, toolOutput(textListing, 'T.ASC', ['/t', '/p'])) === 0 &&
    saved.bytes[0] === 0xFE, 'with Protect asked the program is protected, as the tool\'s /t /p');
  await page.uncheck('#option-protect');
  await page.click('#options summary');

  await chooseRow(page, 'SECRET.BAS');
  check(await listingText(page) === shownListing(protectedProgram), 'the protected program is deciphered for reading');
  saved = await download(page, '#download-one');
  check(Buffer.compare(saved.bytes, toolOutput(protectedProgram, 'X.BAS', ['/p'])) === 0,
    'its listing saved is the tool\'s /p listing', saved.name);

  // The options of saving: LF line ends, UTF-8 (/U); and Copy, the listing shown as text.
  await page.click('#options summary');
  await page.check('#line-end-lf');
  await chooseRow(page, 'SECRET.BAS');
  saved = await download(page, '#download-one');
  const lfBytes = (bytes) => Buffer.from(bytes.toString('latin1').replace(/\r\n/g, '\n'), 'latin1');
  check(Buffer.compare(saved.bytes, lfBytes(toolOutput(protectedProgram, 'X.BAS', ['/p']))) === 0,
    'a listing saved with LF line ends');
  await page.uncheck('#line-end-lf');
  await page.check('#download-utf8');
  saved = await download(page, '#download-one');
  check(Buffer.compare(saved.bytes, toolOutput(protectedProgram, 'X.BAS', ['/p', '/u'])) === 0,
    'a listing saved in UTF-8 is the tool\'s /p /u listing');
  await page.uncheck('#download-utf8');
  await page.click('#options summary');
  await page.evaluate(() => {
    Object.defineProperty(navigator, 'clipboard', { value: { writeText: (text) => {
      window.copied = text;
      return Promise.resolve();
    } } });
  });
  await page.click('#copy-listing');
  check(await page.evaluate(() => window.copied) === shownListing(protectedProgram) &&
    await page.textContent('#copy-status') === 'Listing copied.', 'Copy puts the listing shown on the clipboard');
  // The line under the pointer is highlighted.
  const plainLine = await page.$eval('#listing .line:nth-child(3)', (line) => getComputedStyle(line).backgroundColor);
  await page.hover('#listing .line:nth-child(3)');
  const hoveredLine = await page.$eval('#listing .line:nth-child(3)', (line) => getComputedStyle(line).backgroundColor);
  check(plainLine !== hoveredLine, 'the line under the pointer is highlighted', plainLine + ' ' + hoveredLine);

  await chooseRow(page, 'DAMAGED.BAS');
  check(await page.$('#explanation #repair') !== null, 'the damaged program offers Repair in its message');
  await shot(page, 'damaged');
  await page.click('#repair');
  check(await page.textContent('.file-row[aria-selected="true"] .file-word') === 'Repaired' &&
    await listingText(page) === shownListing(damagedProgram, ['/f']),
  'Repair converts it with /F in place', await page.textContent('#explanation'));
  await shot(page, 'repaired');

  // Every real program shown as the tool lists it, its parts from the library's spans.
  if (corpus.length > 0) {
    done = loaded(page);
    await page.click('#clear');
    await page.setInputFiles('#file-input', corpus);
    await done;
    let same = 0;
    for (const file of corpus) {
      await chooseRow(page, path.basename(file));
      if (await listingText(page) === shownListing(file)) same++;
      else check(false, 'listing of ' + path.basename(file));
    }
    check(same === corpus.length, 'every real program is shown as the tool lists it', same + ' of ' + corpus.length);
  }

  // The made-up files of every outcome: the tool's words shown, a sentence, the refused byte
  // marked; a program's parts are the library's spans.
  const kMade = {
    'EMPTY.BAS': [Buffer.alloc(0), 'Not a program', /empty \(0 bytes\)/],
    'CUT.BAS': [fs.readFileSync(sample).subarray(0, 100), 'Damaged', /cut short/],
    'LONG.BAS': [Buffer.concat([Buffer.from([0xFF]), Buffer.alloc(70000)]), 'Not a program', /65,535 bytes/],
    'REFUSED.BAS': [Buffer.from([0xFF, 0x09, 0x80, 0x0A, 0x00, 0x91, 0x20, 0x0D, 0, 0, 0]), 'Damaged', /^Byte \d+ of the file \(the tool's position \d+\) .*marked/],
    'UNKNOWN.BAS': [Buffer.from([0xFF, 0x01, 0x80, 0x0A, 0x00, 0x91, 0x20, 0xFD, 0x90, 0, 0, 0]), 'Listed', /tokens that GW-BASIC does not have/],
    'MISSING.BAS': [Buffer.from([0xFF, 0x01, 0x80, 0x14, 0x00, 0x89, 0x20, 0x0E, 0x2C, 0x01, 0x3A, 0x8D,
      0x20, 0x0E, 0x14, 0x00, 0x00, 0x01, 0x80, 0x1E, 0x00, 0x81, 0, 0, 0]), 'Listed', /does not have \(marked/],
    'DIRECT.ASC': [Buffer.from('10 PRINT\r\nPRINT "NO NUMBER"\r\n'), 'Text', /Line 2 of the text does not begin with a line number.* copied into/],
    'NOTES.BAS': [Buffer.from('Notes on the games\r\n'), 'Text', /^Line 1 of the text does not begin with a line number/],
    // 0xFF first, as a program starts, but a WordPerfect document: the library's sentence.
    'LETTER.WRI': [Buffer.concat([Buffer.from('\xFFWPCJ\x02\x00\x00\x01\x0A\x00', 'latin1'),
      Buffer.alloc(2744, ' ')]), 'Not a program', /^A WordPerfect document, not a program\.$/],
  };
  done = loaded(page);
  await page.click('#clear');
  await page.setInputFiles('#file-input', Object.keys(kMade).map((name) => put(name, kMade[name][0])));
  await done;
  for (const name of Object.keys(kMade)) {
    await chooseRow(page, name);
    const file = path.join(made, name);
    const word = await page.textContent('.file-row[aria-selected="true"] .file-word');
    const said = await page.textContent('#explanation');
    const report = await page.textContent('#report');
    const dir = path.join(workDir, 'report-' + name);
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(file, path.join(dir, name));
    let toolWords;
    try {
      toolWords = execFileSync(tool, [name, ...(/\.ASC$/.test(name) ? ['/t'] : ['/p'])], { cwd: dir }).toString();
    } catch (error) {
      toolWords = error.stdout.toString() + error.stderr.toString();
    }
    toolWords = toolWords.split('\r\n').filter((line) => line.trim() !== '').join('\n');
    check(word === kMade[name][1] && kMade[name][2].test(said), 'the word and sentence of ' + name, word + ': ' + said);
    if (name === 'EMPTY.BAS') {
      const label = await page.textContent('#report-label');
      check(/stops on it with GW-BASIC's error message/.test(label) && said.length > 0,
        'an empty file is explained in words before the tool\'s failure line', label);
      await shot(page, 'empty');
    }
    check(name === 'NOTES.BAS' || report === toolWords, 'the tool\'s words for ' + name, JSON.stringify(report) + ' but the tool printed ' + JSON.stringify(toolWords));
    if (name === 'REFUSED.BAS') {
      const position = Number(/Position: (\d+)/.exec(toolWords)[1]);
      const mark = await page.$eval('#hex-view mark.refused', (element) => element.textContent).catch(() => null);
      check(mark !== null && Number.parseInt(mark, 16) === kMade[name][0][position - 2], 'the refused byte is marked', mark);
      // One byte, one number: the sentence and the bytes name the byte the tool's position tells of.
      const named = /^Byte (\d+) of the file \(the tool's position (\d+)\)/.exec(said);
      const caption = await page.textContent('#hex-view p');
      check(named !== null && Number(named[1]) === position - 1 && Number(named[2]) === position &&
        caption.includes('byte ' + (position - 1) + ' (the tool\'s position ' + position + ')'),
      'the refused byte is named as the tool names it', said + ' / ' + caption);
    }
    if (name === 'MISSING.BAS') {
      const marked = await page.$$eval('#listing .line-reference', (found) => found.map((element) => element.tagName + (element.classList.contains('missing') ? ' missing' : '')));
      check(marked.join() === 'SPAN missing,A', 'a reference to a missing line stays marked, the other links', marked.join());
    }
  }
  await chooseRow(page, 'MISSING.BAS');
  await shot(page, 'missing-line');

  // The parts of the largest program as the library tells them, and their contrast.
  await page.click('#clear');
  done = loaded(page);
  await page.setInputFiles('#file-input', [largest]);
  await done;
  await listingText(page);
  const partsOk = await page.evaluate(() => {
    const entryBytes = null;
    const leaves = [];
    const walker = document.createTreeWalker(document.getElementById('listing'), NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      const parent = node.parentElement;
      const kind = ['line', 'gutter', 'code'].some((name) => parent.classList.contains(name)) ? 'text' :
        parent.classList[parent.classList.length - 1];
      const last = leaves[leaves.length - 1];
      if (last !== undefined && last.kind === kind && kind === 'text') last.text += node.textContent;
      else leaves.push({ kind, text: node.textContent });
    }
    return leaves;
  });
  const wantedParts = await page.evaluate(async () => {
    const input = document.querySelector('#file-input').files[0];
    const result = toktxt.convert(new Uint8Array(await input.arrayBuffer()), { decipher: true, codePage: 437, spans: true });
    const decoder = new TextDecoder();
    return result.spans.map((span) => ({ kind: span.kind,
      text: decoder.decode(result.listing.subarray(span.offset, span.offset + span.length)).replace(/\r\n/g, '\n') }));
  });
  const mergedWanted = [];
  for (const part of wantedParts) {
    const last = mergedWanted[mergedWanted.length - 1];
    if (last !== undefined && last.kind === 'text' && part.kind === 'text') last.text += part.text;
    else mergedWanted.push(Object.assign({}, part));
  }
  const partAt = mergedWanted.findIndex((part, i) => partsOk[i] === undefined || partsOk[i].kind !== part.kind || partsOk[i].text !== part.text);
  check(partAt === -1 && partsOk.length === mergedWanted.length, 'the listing\'s parts are the library\'s spans',
    'part ' + partAt + ': ' + JSON.stringify(partsOk[partAt]) + ' for ' + JSON.stringify(mergedWanted[partAt]));
  const contrastsOf = (target) => target.evaluate(() => {
    const luminance = (color) => {
      const [r, g, b] = color.match(/\d+(\.\d+)?/g).slice(0, 3).map((value) => {
        const c = Number(value) / 255;
        return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const listing = document.getElementById('listing');
    const background = luminance(getComputedStyle(listing).backgroundColor);
    const found = {};
    for (const kind of ['line-number', 'keyword', 'line-reference', 'constant', 'string', 'data', 'comment']) {
      const element = listing.querySelector('.' + kind);
      if (element === null) continue;
      const style = getComputedStyle(element);
      const behind = style.backgroundColor === 'rgba(0, 0, 0, 0)' ? background : luminance(style.backgroundColor);
      const ink = luminance(style.color);
      found[kind] = (Math.max(ink, behind) + 0.05) / (Math.min(ink, behind) + 0.05);
    }
    return found;
  });
  const contrasts = await contrastsOf(page);
  const low = Object.keys(contrasts).filter((kind) => contrasts[kind] < 4.5);
  check(Object.keys(contrasts).length >= 5 && low.length === 0, 'every part has a contrast of 4.5:1 at least',
    Object.keys(contrasts).map((kind) => kind + ' ' + contrasts[kind].toFixed(2)).join(', '));

  // Step 3: the reader, on the largest program.
  await page.click('#clear');
  done = loaded(page);
  await page.setInputFiles('#file-input', [largest, sample]);
  await done;
  await chooseRow(page, path.basename(largest));
  const lineNumbers = await page.$$eval('#listing .line[data-line]', (lines) => lines.map((line) => Number(line.dataset.line)));
  const middle = lineNumbers[Math.floor(lineNumbers.length / 2)];
  await page.fill('#goto-line', String(middle));
  await page.press('#goto-line', 'Enter');
  const inView = () => page.evaluate(() => {
    const line = document.querySelector('#listing .line.current');
    if (line === null) return null;
    const box = line.getBoundingClientRect();
    const view = document.getElementById('listing').getBoundingClientRect();
    return { line: Number(line.dataset.line), seen: box.top >= view.top && box.bottom <= view.bottom };
  });
  let current = await inView();
  check(current !== null && current.line === middle && current.seen, 'go to line ' + middle, JSON.stringify(current));
  check(decodeURI(await page.evaluate(() => location.hash)) === '#' + path.basename(largest) + ':' + middle,
    'the address holds the file and the line', await page.evaluate(() => location.hash));
  await shot(page, 'goto-line');
  // A line that is not there: said beside Go, not in the search count, and cleared by a good Go.
  await page.fill('#goto-line', '99999');
  await page.press('#goto-line', 'Enter');
  const missingSaid = [await page.textContent('#goto-status'), await page.textContent('#search-count')];
  await page.fill('#goto-line', String(middle));
  await page.press('#goto-line', 'Enter');
  check(missingSaid[0] === 'No line 99999.' && missingSaid[1] === '' && await page.textContent('#goto-status') === '',
    'a missing line is said beside Go, apart from the search count, and cleared', JSON.stringify(missingSaid));
  // A jump, Back and Forward.
  const jump = await page.evaluate(() => {
    const link = document.querySelector('#listing a.line-reference');
    link.scrollIntoView({ block: 'center' });
    return { from: Number(link.closest('.line').dataset.line), to: Number(link.dataset.target) };
  });
  await page.click('#listing a.line-reference >> nth=0');
  current = await inView();
  check(current !== null && current.line >= jump.to && current.seen, 'a reference jumps to its line', JSON.stringify(current));
  const info = await page.textContent('#line-info');
  check(/Jumped to from/.test(info) && info.includes(String(jump.from)),
    '"jumped to from" names the line of the reference', info);
  await shot(page, 'jump');
  await page.goBack();
  current = await inView();
  check(current !== null && current.line === jump.from && current.seen &&
    decodeURI(await page.evaluate(() => location.hash)).endsWith(':' + jump.from),
  'Back after a jump returns to the line jumped from', JSON.stringify(current));
  await page.goForward();
  current = await inView();
  check(current !== null && current.line >= jump.to, 'Forward goes to the jump again', JSON.stringify(current));
  // Search.
  const shownText = (await listingText(page)).toUpperCase();
  const wanted = ['GOSUB', 'PRINT', 'GOTO'].find((word) => shownText.split(word).length > 2);
  const count = shownText.split(wanted).length - 1;
  await page.fill('#search-text', wanted);
  await page.press('#search-text', 'Enter');
  await page.press('#search-text', 'Enter');
  const counted = await page.textContent('#search-count');
  const highlighted = await page.evaluate(() => (CSS.highlights.get('search') || { size: 0 }).size);
  check(counted === '2 of ' + count + ' matches' && highlighted === count,
    'search highlights every match and goes to the next', counted + ', ' + highlighted + ' highlighted');
  await page.click('#search-previous');
  check(await page.textContent('#search-count') === '1 of ' + count + ' matches', 'search goes to the previous');
  await shot(page, 'search');
  // The variables and the lines that use them.
  await page.click('#variables-panel summary');
  // The panel is filled when it opens, after the click's event.
  await page.waitForSelector('#variables dt', { timeout: 5000 }).catch(() => {});
  const variables = await page.$$eval('#variables dt', (terms) => terms.map((term) => term.textContent));
  check(variables.length > 0 && variables.every((name) => /^[A-Z][A-Z0-9.]*[%!#$]?(\(\))?$/.test(name)),
    'the Variables panel lists the variables', variables.slice(0, 10).join(' '));
  await shot(page, 'variables');
  // Keywords that GW-BASIC stores as letters are keywords, no variables; the same letters as a
  // name are one.
  {
    const letters = put('LETTERS.BAS', toolOutput(put('LETTERS.ASC', '10 OPEN "F" FOR OUTPUT AS 1\r\n' +
      '20 OPEN "G" FOR APPEND AS #2:FIELD 2,20 AS N$\r\n30 DEF SEG:OPTION BASE 1\r\n' +
      '40 CHAIN "B",10,ALL\r\n50 AS=2:PRINT AS;SEG\r\n'), 'L.ASC', ['/t']));
    done = loaded(page);
    await page.setInputFiles('#file-input', [letters]);
    await done;
    await chooseRow(page, 'LETTERS.BAS');
    await page.waitForSelector('#variables dt', { timeout: 5000 }).catch(() => {});
    const names = await page.$$eval('#variables dt', (terms) => terms.map((term) => term.textContent));
    const uses = await page.$$eval('#variables dd', (found) => found.map((dd) => dd.textContent));
    const keywords = await page.$$eval('#listing .keyword', (found) => found.map((element) => element.textContent));
    check(names.join() === 'AS,N$,SEG' && uses[0] === '50' && uses[2] === '50' &&
      ['OUTPUT', 'AS', 'APPEND', 'SEG', 'BASE', 'ALL'].every((word) => keywords.includes(word)),
    'keywords stored as letters are keywords, never variables', names.join() + ' / ' + uses.join() + ' / ' + keywords.join(' '));
    await shot(page, 'letter-keywords');
    await chooseRow(page, path.basename(largest));
  }
  // Wrap and text size.
  await page.check('#wrap');
  const wraps = await page.$eval('#listing', (element) => element.scrollWidth <= element.clientWidth + 1);
  check(wraps, 'with Wrap on the listing needs no horizontal scrolling');
  await page.selectOption('#text-size', '1.4');
  check(await page.$eval('#listing', (element) => getComputedStyle(element).fontSize) === '22.4px', 'text size');
  await shot(page, 'wrap-large');
  await page.uncheck('#wrap');
  await page.selectOption('#text-size', '0.95');
  // The listing fits the window: its bottom, and so its scroll bar, in sight.
  const bottom = await page.$eval('#listing', (element) => element.getBoundingClientRect().bottom);
  check(bottom <= 800, 'the listing ends inside the window at 1280x800', String(bottom));
  // A new file opens at its top.
  await page.$eval('#listing', (element) => { element.scrollTop = 5000; });
  await chooseRow(page, 'DEMO.BAS');
  check(await page.$eval('#listing', (element) => element.scrollTop) === 0, 'a new file opens at its top');
  // The keyboard: the list is one stop, its arrows choose the file; the skip link leads to the
  // listing, whose arrows choose a line and Enter follows its reference.
  // The list is sorted by path; its arrows choose the next and the previous file.
  const listed = (await rowsText(page)).map((row) => row.split(' | ')[0]);
  check(listed.join() === listed.slice().sort((a, b) => a.toUpperCase() < b.toUpperCase() ? -1 : 1).join(),
    'the list is sorted by path', listed.join());
  await page.focus('#file-list');
  await page.keyboard.press('ArrowDown');
  check(await page.textContent('#listing-heading') === listed[listed.indexOf('DEMO.BAS') + 1],
    'the down arrow in the list chooses the next file', await page.textContent('#listing-heading'));
  await page.keyboard.press('ArrowUp');
  check(await page.textContent('#listing-heading') === 'DEMO.BAS', 'the up arrow the one before',
    await page.textContent('#listing-heading'));
  // Alt+PageDown and Alt+PageUp, anywhere: the next and previous file.
  await page.keyboard.press('Alt+PageDown');
  const nextByKey = await page.textContent('#listing-heading');
  await page.keyboard.press('Alt+PageUp');
  check(nextByKey === listed[listed.indexOf('DEMO.BAS') + 1] && await page.textContent('#listing-heading') === 'DEMO.BAS',
    'Alt+PageDown and Alt+PageUp open the next and the previous file', nextByKey);
  await page.click('h1');
  await page.keyboard.press('Shift+Tab');
  const firstStop = await page.evaluate(() => document.activeElement.className);
  await page.keyboard.press('Enter');
  check(firstStop === 'skip' && await page.evaluate(() => document.activeElement.id) === 'listing',
    'the Tab stop before the heading is the skip link, which leads to the listing', firstStop);
  const withLink = await page.evaluate(() => {
    const lines = Array.from(document.querySelectorAll('#listing .line'));
    return lines.findIndex((line) => line.querySelector('a[data-target]') !== null);
  });
  for (let i = 0; i <= withLink; i++) await page.keyboard.press('ArrowDown');
  const keyLine = await page.evaluate(() => {
    const line = document.querySelector('#listing .line.current');
    return { line: Number(line.dataset.line), target: Number(line.querySelector('a[data-target]').dataset.target) };
  });
  await page.keyboard.press('Enter');
  current = await inView();
  check(current !== null && current.line >= keyLine.target && current.seen,
    'Enter in the listing follows the reference of the line chosen', JSON.stringify([keyLine, current]));
  await page.goBack();
  current = await inView();
  check(current !== null && current.line === keyLine.line, 'and Back returns to it', JSON.stringify(current));
  // The listing is one stop of the Tab key.
  check(await page.$$eval('#listing a', (links) => links.every((link) => link.tabIndex === -1)),
    'references in the listing are no stops of the Tab key');

  // Print: the whole listing, without the controls.
  await chooseRow(page, path.basename(largest));
  await listingText(page);
  await page.emulateMedia({ media: 'print' });
  const printed = await page.evaluate(() => ({
    controls: ['programs', 'reader-tools', 'side'].every((id) => getComputedStyle(document.getElementById(id)).display === 'none'),
    whole: document.getElementById('listing').scrollHeight <= document.getElementById('listing').clientHeight + 1,
  }));
  check(printed.controls && printed.whole, 'print shows the whole listing without the controls', JSON.stringify(printed));
  const pdf = await page.pdf({ path: path.join(pageDir, 'print.pdf') });
  const pages = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  const lines = lineNumbers.length;
  check(pages >= Math.floor(lines / 80), 'the printed listing runs over its pages', pages + ' pages for ' + lines + ' lines');
  figure('print.pdf: ' + pages + ' pages');
  await page.emulateMedia({ media: 'screen' });

  // Step 3b: a code viewer. The line numbers in a gutter, the code in one column, wrapped lines
  // under their code; the address follows the line chosen and is honoured after a reload once
  // the same files are given again; the place kept when size or wrap change; Back stays within
  // the page, and leaving it is asked first; the overview after many files; the path heading
  // with its folders; the end of a long path in sight in its row.
  {
    await page.click('#clear');
    done = loaded(page);
    await page.setInputFiles('#file-input', [largest]);
    await done;
    await listingText(page);
    const columns = await page.evaluate(() => {
      const lefts = new Set();
      const digits = new Set();
      for (const line of document.querySelectorAll('#listing .line[data-line]')) {
        lefts.add(Math.round(line.querySelector('.code').getBoundingClientRect().left - line.getBoundingClientRect().left));
        digits.add(line.dataset.line.length);
      }
      return { lefts: [...lefts], digits: [...digits] };
    });
    check(columns.lefts.length === 1 && (columns.digits.length >= 2 || corpus.length === 0),
      'the code starts in one column for line numbers of ' + columns.digits.join(', ') + ' digits', JSON.stringify(columns));
    await page.check('#wrap');
    const wrapped = await page.evaluate(() => {
      let best = null;
      for (const line of document.querySelectorAll('#listing .line[data-line]')) {
        if (best === null || line.offsetHeight > best.offsetHeight) best = line;
      }
      const code = best.querySelector('.code');
      const range = document.createRange();
      range.selectNodeContents(code);
      const rects = Array.from(range.getClientRects()).filter((rect) => rect.width > 0);
      const left = code.getBoundingClientRect().left;
      return { line: best.dataset.line, rows: new Set(rects.map((rect) => Math.round(rect.top))).size,
        under: rects.every((rect) => rect.left >= left - 1),
        numberBefore: best.querySelector('.line-number').getBoundingClientRect().right <= left };
    });
    check(wrapped.rows > 1 && wrapped.under && wrapped.numberBefore, 'a wrapped line goes on under its code, not under its number', JSON.stringify(wrapped));
    await page.evaluate((line) => document.querySelector('#listing .line[data-line="' + line + '"]').scrollIntoView(), wrapped.line);
    await shot(page, 'wrapped-gutter');
    await page.uncheck('#wrap');
    // The address follows the line chosen with the arrows.
    await page.focus('#listing');
    for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowDown');
    const chosenLine = await page.$eval('#listing .line.current', (line) => line.dataset.line);
    check(decodeURI(await page.evaluate(() => location.hash)) === '#' + path.basename(largest) + ':' + chosenLine,
      'the address follows the line chosen with the arrows', await page.evaluate(() => location.hash));
    // The place: the line at the top of the view stays there when size and wrap change.
    const topLine = () => page.evaluate(() => {
      const view = document.getElementById('listing');
      return Array.from(view.children).find((line) => line.offsetTop + line.offsetHeight > view.scrollTop + 1).dataset.line;
    });
    await page.evaluate(() => {
      const view = document.getElementById('listing');
      view.scrollTop = view.children[Math.floor(view.children.length * 0.8)].offsetTop;
    });
    const before = await topLine();
    await page.selectOption('#text-size', '1.4');
    const afterSize = await topLine();
    await page.check('#wrap');
    const afterWrap = await topLine();
    await page.uncheck('#wrap');
    await page.selectOption('#text-size', '0.95');
    const afterBoth = await topLine();
    check(afterSize === before && afterWrap === before && afterBoth === before,
      'the line at the top of the view stays there when size and wrap change', [before, afterSize, afterWrap, afterBoth].join(' '));

    // A reload: the address is honoured once its file is given again; Back stays in the page,
    // and leaving it is asked first.
    const again = await newPage(1280, 800);
    const dialogs = [];
    again.on('dialog', (dialog) => {
      dialogs.push(dialog.type());
      dialog.dismiss().catch(() => {});
    });
    await again.goto('file://' + path.join(pageDir, 'index.html') + '#' + encodeURI(path.basename(largest)) + ':' + chosenLine);
    await again.evaluate(() => toktxt.ready);
    done = loaded(again);
    await again.setInputFiles('#file-input', [largest, sample]);
    await done;
    const reloaded = await again.evaluate(() => {
      const line = document.querySelector('#listing .line.current');
      const view = document.getElementById('listing').getBoundingClientRect();
      return { heading: document.getElementById('listing-heading').textContent, line: line && line.dataset.line,
        seen: line !== null && line.getBoundingClientRect().top >= view.top && line.getBoundingClientRect().bottom <= view.bottom };
    });
    check(reloaded.heading === path.basename(largest) && reloaded.line === chosenLine && reloaded.seen,
      'after a reload the address is honoured once the same files are given again', JSON.stringify(reloaded));
    await chooseRow(again, 'DEMO.BAS');
    await again.goBack();
    check(await again.textContent('#listing-heading') === path.basename(largest), 'Back returns to the file before');
    await again.click('#listing .line >> nth=2');
    await again.goBack({ timeout: 3000 }).catch(() => {});
    await again.waitForTimeout(300);
    check(again.url().startsWith('file://') && /2 files/.test(await again.textContent('#status')) && dialogs.includes('beforeunload'),
      'Back past the first file asks before leaving the page, and the files stay', again.url() + ' ' + dialogs.join());
    await again.context().close();

    // Many files: the overview first, its counts choose their files.
    await page.click('#clear');
    done = loaded(page);
    await page.setInputFiles('#file-input', [largest, sample, path.join(made, 'QB.BAS')]);
    await done;
    const overview = await page.evaluate(() => ({ shown: !document.getElementById('overview').hidden,
      listing: !document.getElementById('listing-section').hidden,
      rows: Array.from(document.querySelectorAll('#overview tr'), (row) => row.textContent) }));
    check(overview.shown && !overview.listing && overview.rows.some((row) => row.startsWith('Listed2')) &&
      overview.rows.some((row) => row.startsWith('quickbasic1A QuickBASIC program')),
    'after many files the overview is shown, with the counts by outcome and by kind', JSON.stringify(overview));
    await shot(page, 'overview');
    await page.click('#overview button:has-text("Not a program")');
    check((await rowsText(page)).join() === 'QB.BAS | Not a program', 'a count of the overview shows its files', (await rowsText(page)).join());
    await page.selectOption('#filter-outcome', '');

    // The path heading with its folders; a long path keeps its end in sight in its row.
    const longFolder = path.join(workDir, 'long', 'AN_ARCHIVE_OF_GAMES_FROM_MANY_DISKS_COLLECTED_OVER_YEARS', 'PROGRAMS', 'OLD');
    fs.mkdirSync(longFolder, { recursive: true });
    fs.copyFileSync(sample, path.join(longFolder, 'FOPEN1.BAS'));
    await page.click('#clear');
    done = loaded(page);
    await page.setInputFiles('#folder-input', path.join(workDir, 'long'));
    await done;
    const crumbs = await page.$$eval('#listing-heading .crumb', (found) => found.map((button) => button.textContent));
    check(crumbs.join('/') === 'long/AN_ARCHIVE_OF_GAMES_FROM_MANY_DISKS_COLLECTED_OVER_YEARS/PROGRAMS/OLD' &&
      await page.textContent('#listing-heading .heading-name') === 'FOPEN1.BAS', 'the heading shows the path with its folders', crumbs.join(' / '));
    const rowEnd = await page.evaluate(() => {
      const folder = document.querySelector('.file-row .file-folder');
      const text = folder.querySelector('bdi').firstChild;
      const box = folder.getBoundingClientRect();
      const charBox = (at) => {
        const range = document.createRange();
        range.setStart(text, at);
        range.setEnd(text, at + 1);
        return range.getBoundingClientRect();
      };
      const last = charBox(text.length - 1);
      const first = charBox(0);
      const name = document.querySelector('.file-row .file-name');
      return { cut: folder.scrollWidth > folder.clientWidth, endSeen: last.left >= box.left - 1 && last.right <= box.right + 1,
        startHidden: first.left < box.left, nameWhole: name.scrollWidth <= name.clientWidth };
    });
    check(rowEnd.cut && rowEnd.endSeen && rowEnd.startHidden && rowEnd.nameWhole,
      'a long path in its row loses its start, never its end or the name', JSON.stringify(rowEnd));
    await page.click('#listing-heading .crumb >> nth=2');
    check(await page.inputValue('#filter-name') === 'long/AN_ARCHIVE_OF_GAMES_FROM_MANY_DISKS_COLLECTED_OVER_YEARS/PROGRAMS/',
      'a folder of the heading shows its files in the list', await page.inputValue('#filter-name'));
    await shot(page, 'long-path');
    await page.fill('#filter-name', '');
  }

  // Step 4: a folder chosen, a ZIP dropped; Download all.
  await page.click('#clear');
  done = loaded(page);
  await page.setInputFiles('#folder-input', path.join(tree, 'PROGS'));
  await done;
  let paths = (await page.evaluate(() => document.getElementById('status').textContent));
  check(new RegExp('^' + treePrograms + ' files').test(paths), 'every .BAS inside the folder, at any depth, and in its ZIP', paths);
  // A folder dropped for real (the browser's own drag of files, through the DevTools protocol):
  // walked from a served page; from a page opened from a file, where Chromium reads no dropped
  // folder, a sentence says what to do.
  const dropPaths = async (target, paths) => {
    const cdp = await target.context().newCDPSession(target);
    const data = { items: [], files: paths, dragOperationsMask: 1 };
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', { type, x: 150, y: 250, data });
    }
  };
  await page.click('#clear');
  done = loaded(page);
  await dropPaths(page, [path.join(tree, 'PROGS'), sample]);
  await done;
  paths = await page.textContent('#status');
  check(/^1 file: 1 listed\. The folder PROGS could not be read here: choose it with "Choose a folder…" instead\.$/.test(paths),
    'a folder dropped on a page opened from a file: the sentence says what to do', paths);
  await shot(page, 'folder-from-file');
  {
    const servedDrop = await newPage(1280, 800);
    await servedDrop.goto(base + 'index.html');
    await servedDrop.evaluate(() => toktxt.ready);
    const finished = loaded(servedDrop);
    await dropPaths(servedDrop, [path.join(tree, 'PROGS'), sample]);
    await finished;
    const status = await servedDrop.textContent('#status');
    await servedDrop.fill('#filter-name', 'GAMES/OLD/');
    const deep = await rowsText(servedDrop);
    check(new RegExp('^' + (treePrograms + 1) + ' files').test(status) &&
      (programs.length < 3 || deep.length > 0) && deep.every((row) => row.startsWith('PROGS/GAMES/OLD/')),
    'a dropped folder is walked at any depth, paths kept', status + ' ' + deep.slice(0, 2).join('; '));
    await shot(servedDrop, 'folder-dropped');
    await servedDrop.context().close();
  }

  await page.click('#clear');
  done = loaded(page);
  await page.evaluate((bytes) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File([new Uint8Array(bytes)], 'PROGS.ZIP'));
    document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop',
      { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, Array.from(fs.readFileSync(zipFile)));
  await done;
  paths = await page.evaluate(() => document.getElementById('status').textContent);
  check(new RegExp('^' + treePrograms + ' files').test(paths), 'every .BAS of a dropped ZIP, and of the ZIP inside', paths);
  await shot(page, 'zip');
  saved = await download(page, '#download-all');
  const zipped = path.join(workDir, 'saved.zip');
  fs.writeFileSync(zipped, saved.bytes);
  const members = execFileSync('unzip', ['-Z1', zipped]).toString().trim().split('\n');
  const wantedMembers = programs.map((file, i) => 'PROGS.ZIP/PROGS/' + ['', 'GAMES/', 'GAMES/OLD/'][i % 3] +
    path.basename(file).replace(/\.[^.]*$/, '') + '.ASC');
  check(wantedMembers.every((name) => members.includes(name)) &&
    members.includes('PROGS.ZIP/PROGS/INNER.ZIP/TEXTPROG-2.BAS'),
  'Download all keeps the folder tree', members.slice(0, 5).join(' '));
  const member = execFileSync('unzip', ['-p', zipped, wantedMembers[0]]);
  check(Buffer.compare(member, toolOutput(programs[0], 'X.BAS', ['/p'])) === 0, 'a listing in the ZIP is the tool\'s');
  execFileSync('unzip', ['-tq', zipped]);

  // Step 4b: hostile files. ZIP bombs (a member of 1 GiB of zeros, one of 4 GiB in ZIP64, one
  // that says 1,000 bytes and unpacks to 1 GiB), each refused by its size before it is unpacked
  // and named in its row, the files after it still taken; a file that fails to read; evil names
  // in a ZIP, saved by "Download all" only under safe names and shown as they are; binary data.
  {
    const zeros1G = await deflatedZeros(1 << 30);
    const zeros4G = await deflatedZeros(4 * (1 << 30));
    const sampleBytes = fs.readFileSync(sample);
    const bombs = [
      ['BOMB1G.ZIP', [{ name: 'ZEROS.BAS', packed: zeros1G, size: 1 << 30 }], 'ZEROS.BAS', /unpacks to 1 GiB, more than the 64 MiB/],
      ['BOMB4G.ZIP', [{ name: 'HUGE.BAS', packed: zeros4G, size: 4 * (1 << 30) }], 'HUGE.BAS', /unpacks to 4 GiB, more than the 64 MiB/],
      ['LIAR.ZIP', [{ name: 'LIAR.BAS', packed: zeros1G, size: 1000 }], 'LIAR.BAS', /more than the 1000 bytes its entry says/],
    ];
    for (const [zipName, members, member, said] of bombs) {
      const file = put(zipName, makeZip([...members, { name: 'AFTER.BAS', data: sampleBytes }]));
      await page.click('#clear');
      await page.evaluate(() => document.addEventListener('change', () => {
        window.handedAt = performance.now();
      }, { capture: true, once: true }));
      done = loaded(page);
      await page.setInputFiles('#file-input', [file]);
      await done;
      const took = await page.evaluate(() => performance.now() - window.handedAt);
      figure(zipName + ' (' + fs.statSync(file).size + ' bytes, ' + members[0].size + ' bytes said unpacked): refused in ' +
        Math.round(took) + ' ms');
      const rows = await rowsText(page);
      check(rows.includes(zipName + '/' + member + ' | Not read') && rows.includes(zipName + '/AFTER.BAS | Listed'),
        zipName + ': the member is refused, the file after it listed', rows.join('; '));
      await chooseRow(page, member);
      const explained = await page.textContent('#explanation');
      check(said.test(explained), zipName + ': the sentence names what was refused', explained);
      check(took < 1000, zipName + ': refused in under a second', Math.round(took) + ' ms');
      if (zipName === 'BOMB4G.ZIP') await shot(page, 'zip-bomb');
    }

    // A file the browser fails to read: told in its row, the others taken.
    await page.click('#clear');
    await page.evaluate(() => {
      const read = File.prototype.arrayBuffer;
      File.prototype.arrayBuffer = function () {
        return this.name === 'FAIL.BAS' ? Promise.reject(new Error('the disk is gone')) : read.call(this);
      };
    });
    done = loaded(page);
    await page.setInputFiles('#file-input', [put('FAIL.BAS', sampleBytes), sample]);
    await done;
    let rows = await rowsText(page);
    check(rows.includes('FAIL.BAS | Not read') && rows.includes('DEMO.BAS | Listed'),
      'a file that fails to read is told of in its row, the others are taken', rows.join('; '));
    await chooseRow(page, 'FAIL.BAS');
    check(/could not read the file: the disk is gone/.test(await page.textContent('#explanation')),
      'the sentence says why the file was not read', await page.textContent('#explanation'));

    // Evil names: every one saved under a safe name, none lost, each shown as it is.
    const kEvilNames = ['../../x.BAS', '/abs/root.BAS', 'C:/Windows/win.BAS', 'a/../../b.BAS',
      '..\\..\\bs.BAS', 'EVIL\u202eSAB.txt.BAS', '  two  blanks.BAS', 'tab\there.BAS', 'new\nline.BAS'];
    await page.click('#clear');
    done = loaded(page);
    await page.setInputFiles('#file-input', [put('NAMES.ZIP', makeZip(kEvilNames.map((name) => ({ name, data: sampleBytes }))))]);
    await done;
    rows = await rowsText(page);
    check(rows.length === kEvilNames.length && rows.every((row) => row.endsWith('| Listed')),
      'every member of evil name is listed', rows.join('; '));
    const evil = await page.evaluate(() => Array.from(document.querySelectorAll('.file-row'), (row) => {
      const name = row.querySelector('.file-name');
      const style = getComputedStyle(name);
      return { name: name.textContent, whiteSpace: style.whiteSpace, bidi: style.unicodeBidi };
    }));
    const shownNames = evil.map((row) => row.name);
    check(shownNames.includes('EVIL⟨U+202E⟩SAB.txt.BAS') && shownNames.includes('  two  blanks.BAS') &&
      shownNames.includes('tab⟨U+0009⟩here.BAS') && shownNames.includes('new⟨U+000A⟩line.BAS') &&
      evil.every((row) => row.whiteSpace === 'pre' && row.bidi === 'isolate'),
    'names are shown with their blanks and controls, isolated', JSON.stringify(evil));
    await chooseRow(page, 'EVIL');
    const button = await page.textContent('#download-one');
    check(button === 'Download EVIL⟨U+202E⟩SAB.ASC', 'the Download button shows the name as it is', button);
    await shot(page, 'hostile-names');
    saved = await download(page, '#download-all');
    const evilZip = path.join(workDir, 'evil-saved.zip');
    fs.writeFileSync(evilZip, saved.bytes);
    const savedNames = execFileSync('unzip', ['-Z1', evilZip]).toString().split('\n')
      .filter((name) => name !== '' && name !== 'report.json');
    const unsafe = savedNames.filter((name) => name.startsWith('/') || /(^|\/)\.\.?(\/|$)/.test(name) ||
      /(^|\/)[A-Za-z]:/.test(name) || /[\\\u0000-\u001f\u202a-\u202e\u2066-\u2069]/.test(name));
    check(savedNames.length === kEvilNames.length && new Set(savedNames).size === savedNames.length &&
      unsafe.length === 0, 'Download all saves every file under a safe name of its own', JSON.stringify(savedNames));
    const unpacked = path.join(workDir, 'evil-unpacked');
    fs.mkdirSync(unpacked, { recursive: true });
    execFileSync('unzip', ['-qo', evilZip, '-d', unpacked]);
    const walkAll = (folder) => fs.readdirSync(folder, { withFileTypes: true }).flatMap((found) =>
      found.isDirectory() ? walkAll(path.join(folder, found.name)) : [path.join(folder, found.name)]);
    const landed = walkAll(unpacked).map((file) => path.relative(unpacked, file))
      .filter((file) => file !== 'report.json');
    check(landed.length === kEvilNames.length && landed.every((file) => !file.startsWith('..')),
      'unpacked, every file lands inside the folder', landed.join(' '));

    // Binary data, images and documents: named as such, never "a text", never "Damaged".
    const random = Buffer.alloc(70000);
    for (let i = 0; i < random.length; i++) random[i] = (i * 7919 + (i >> 3) * 104729) % 251;
    random[0] = 0x42;
    const kBinary = {
      'RANDOM.BIN': [random, /neither a GW-BASIC program nor a text/],
      'ZEROS.BAS': [Buffer.alloc(1 << 20), /neither a GW-BASIC program nor a text/],
      'PICTURE.PNG': [Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n\0\0\0\rIHDR', 'latin1'), Buffer.alloc(400, 7)]), /neither a GW-BASIC program nor a text/],
      'PHOTO.JPG': [Buffer.concat([Buffer.from([0xFF, 0xD8, 0xFF, 0xE0, 0, 16]), Buffer.from('JFIF'), Buffer.alloc(600, 0x55)]), /^A JPEG image, not a program\.$/],
    };
    await page.click('#clear');
    done = loaded(page);
    await page.setInputFiles('#file-input', Object.keys(kBinary).map((name) => put(name, kBinary[name][0])));
    await done;
    for (const name of Object.keys(kBinary)) {
      await chooseRow(page, name);
      const word = await page.textContent('.file-row[aria-selected="true"] .file-word');
      const said = await page.textContent('#explanation');
      check(word === 'Not a program' && kBinary[name][1].test(said) && !/\ba text,|already text/.test(said) &&
        await page.$eval('#hex-view', (element) => element.hidden),
      name + ' is named as what it is', word + ': ' + said);
    }
  }

  // Step 4c: nothing lost. Paths told apart exactly; a file of a path already listed, with
  // other bytes, is listed beside it; the real files of every kind, chosen as a folder: each
  // of the tool's kind, programs under any name listed, texts shown as the tool copies them,
  // the counts by kind; "Download all" holds the listings, the texts and report.json, the tool's
  // JSON objects.
  {
    const sampleBytes = fs.readFileSync(sample);
    const cased = path.join(workDir, 'cased');
    fs.mkdirSync(path.join(cased, 'a'), { recursive: true });
    fs.mkdirSync(path.join(cased, 'b'), { recursive: true });
    fs.copyFileSync(programs[0], path.join(cased, 'CHAOS.BAS'));
    fs.copyFileSync(sample, path.join(cased, 'chaos.bas'));
    fs.copyFileSync(programs[0], path.join(cased, 'a', 'NIM.BAS'));
    fs.copyFileSync(sample, path.join(cased, 'b', 'NIM.BAS'));
    await page.click('#clear');
    done = loaded(page);
    await page.setInputFiles('#file-input', [path.join(cased, 'CHAOS.BAS'), path.join(cased, 'chaos.bas')]);
    await done;
    fs.mkdirSync(path.join(cased, 'c'), { recursive: true });
    fs.copyFileSync(sample, path.join(cased, 'c', 'NIM.BAS'));  // b's file, given again
    for (const folder of ['a', 'b', 'c']) {
      done = loaded(page);
      await page.setInputFiles('#file-input', [path.join(cased, folder, 'NIM.BAS')]);
      await done;
    }
    let rows = await rowsText(page);
    check(rows.join('; ') === 'CHAOS.BAS | Listed; chaos.bas | Listed; NIM.BAS | Listed; NIM.BAS (2) | Listed',
      'paths told apart exactly, a file of the same path with other bytes kept beside, the same file once', rows.join('; '));
    await chooseRow(page, 'NIM.BAS (2)');
    check(await listingText(page) === shownListing(sample), 'the second NIM.BAS is its own file');

    if (kindsDir && fs.existsSync(kindsDir)) {
      // What the tool makes of each file: its kind (--json), its listing or text's copy (-r -d
      // --all-files, with /u for what the page shows), and whether /t makes a program of a text.
      const kindsOut = path.join(workDir, 'kinds-out');
      const kindsShown = path.join(workDir, 'kinds-shown');
      let json;
      try {
        json = execFileSync(tool, ['-r', '--all-files', '-d', kindsOut, '--json', kindsDir], { stdio: ['ignore', 'pipe', 'ignore'] });
      } catch (error) {
        json = error.stdout;
      }
      try {
        execFileSync(tool, ['-r', '--all-files', '-d', kindsShown, '/u', '/p', kindsDir], { stdio: 'ignore' });
      } catch (error) { /* files that are no program fail the run */ }
      const toolObjects = json.toString().trim().split('\n').map((line) => JSON.parse(line)).filter((o) => o.type === 'file');
      const toolKind = new Map(toolObjects.map((o) => [path.basename(o.path), o]));
      const folderName = path.basename(kindsDir);
      await page.click('#clear');
      done = loaded(page);
      const kindsStart = Date.now();
      await page.setInputFiles('#folder-input', kindsDir);
      await done;
      figure('the kinds folder (' + fs.readdirSync(kindsDir).length + ' files) chosen: ' + (Date.now() - kindsStart) + ' ms to the last row');
      rows = await rowsText(page);
      const files = fs.readdirSync(kindsDir).sort();
      check(rows.length === files.length, 'every file of the kinds folder has its row', rows.length + ' rows for ' + files.length + ' files');
      const pageKinds = await page.$$eval('.file-row', (found) => found.map((row) =>
        [row.querySelector('.file-name').textContent, row.dataset.kind, row.dataset.word]));
      let sameKinds = 0;
      for (const [name, kind, word] of pageKinds) {
        const want = toolKind.get(name);
        const text = want && want.kind === 'text';
        const tokenizes = text && toolOutput(path.join(kindsDir, name), 'K.ASC', ['/t']) !== null;
        const wantWord = !want ? '?' : want.kind === 'program' || want.kind === 'protected' ? 'Listed' :
          text ? (tokenizes ? 'Tokenized' : 'Text') : 'Not a program';
        if (want && want.kind === kind && word === wantWord) sameKinds++;
        else check(false, 'the kind of ' + name, kind + ' ' + word + ' for the tool\'s ' + (want && want.kind) + ' ' + wantWord);
        if (word === 'Listed') {
          await chooseRow(page, name);
          check(await listingText(page) === lf(fs.readFileSync(path.join(kindsShown, name.replace(/\..*$/, '') + '.ASC'))),
            name + ', a program of another name, is listed as the tool lists it');
        }
        if (word === 'Text') {
          await chooseRow(page, name);
          check(await listingText(page) === lf(textCopy(path.join(kindsDir, name), ['/u'])),
            name + ', a text, is shown as the tool copies it');
        }
      }
      check(sameKinds === files.length, 'every file of the kinds folder is of the tool\'s kind', sameKinds + ' of ' + files.length);
      const summary = await page.textContent('#status');
      const kindsCount = (kinds) => toolObjects.filter((o) => kinds.includes(o.kind)).length;
      check(summary.includes('Kinds: ' + kindsCount(['program', 'protected']) + ' programs, ' + kindsCount(['text']) + ' texts, ' +
        (files.length - kindsCount(['program', 'protected', 'text'])) + ' other files ('),
      'the counts by kind are shown', summary);
      await shot(page, 'kinds');
      saved = await download(page, '#download-all');
      const kindsZip = path.join(workDir, 'kinds-saved.zip');
      fs.writeFileSync(kindsZip, saved.bytes);
      const names = execFileSync('unzip', ['-Z1', kindsZip]).toString().trim().split('\n');
      const copied = toolObjects.filter((o) => o.output !== null);
      const missing = copied.filter((o) => {
        const member = folderName + '/' + path.basename(o.output);
        const inZip = pageKinds.find(([name]) => name === path.basename(o.path))[2] === 'Tokenized' ? null : member;
        return inZip !== null && (!names.includes(member) ||
          Buffer.compare(execFileSync('unzip', ['-p', kindsZip, member]), fs.readFileSync(o.output)) !== 0);
      });
      check(missing.length === 0 && names.includes('report.json'),
        'Download all holds the tool\'s listings and copies of texts, and report.json', missing.map((o) => o.path).join(' ') + ' of ' + names.join(' '));
      const reportAll = execFileSync('unzip', ['-p', kindsZip, 'report.json']).toString().trim().split('\n').map((line) => JSON.parse(line));
      const reportLines = reportAll.filter((o) => o.type === 'file');
      const closing = reportAll[reportAll.length - 1];
      check(closing.type === 'summary' && reportAll.length === files.length + 1 &&
        closing.converted + closing.copied + closing.not_converted + closing.passed_over === files.length &&
        closing.copied === pageKinds.filter(([, , word]) => word === 'Text').length,
      'report.json ends with the tool\'s summary object of its files', JSON.stringify(closing));
      const sameObjects = reportLines.filter((o) => {
        const want = toolKind.get(path.basename(o.path));
        return want && o.type === 'file' && o.kind === want.kind && o.bytes === want.bytes &&
          (want.kind !== 'program' || (JSON.stringify(o.messages.slice(1)) === JSON.stringify(want.messages.slice(1)) && o.lines === want.lines)) &&
          (o.output === null || names.includes(o.output));
      });
      check(reportLines.length === files.length && sameObjects.length === files.length,
        'report.json holds the tool\'s object of every file', sameObjects.length + ' of ' + reportLines.length + ': ' + JSON.stringify(reportLines[0]));
    } else {
      figure('no kinds folder at ' + kindsDir + ': the checks of real files of every kind are skipped');
    }
  }

  // Step 4d: search across every file, results as file:line links; a program named by CHAIN,
  // RUN, MERGE or LOAD that is in the list is a link to it.
  {
    if (corpus.length > 0) {
      await page.click('#clear');
      done = loaded(page);
      await page.setInputFiles('#file-input', corpus);
      await done;
      const word = 'GOSUB';
      let lines = 0;
      let files = 0;
      for (const file of corpus) {
        const found = shownListing(file).split('\n').filter((line) => line.toUpperCase().includes(word)).length;
        lines += found;
        files += found > 0 ? 1 : 0;
      }
      await page.fill('#search-all', word.toLowerCase());
      const found = page.evaluate(() => new Promise((resolve) =>
        document.addEventListener('toktxt-found', () => resolve(), { once: true })));
      await page.press('#search-all', 'Enter');
      await found;
      const summary = await page.textContent('#found-lines p');
      check(summary.startsWith(lines.toLocaleString('en') + ' lines in ' + files + ' files hold "gosub"'),
        'search across every file finds every line the tool\'s listings hold it in', summary + ' for ' + lines + ' in ' + files);
      await shot(page, 'search-all');
      const first = await page.textContent('.found-link >> nth=0');
      await page.click('.found-link >> nth=0');
      const [file, line] = first.split(':');
      const opened = { heading: await page.textContent('#listing-heading'),
        line: await page.$eval('#listing .line.current', (element) => element.dataset.line).catch(() => null) };
      check(opened.heading === file && opened.line === line, 'a result opens its file at its line', first + ' ' + JSON.stringify(opened));
    }
    const program = (name, text) => put(name, toolOutput(put(name + '.ASC', text), 'P.ASC', ['/t']));
    const menu = program('MENU.BAS', '10 CHAIN "GAME"\r\n20 RUN "sub.prg"\r\n30 LOAD "A:\\DIR\\OTHER.BAS"\r\n' +
      '40 CHAIN MERGE "MISSING",10\r\n50 PRINT "GAME"\r\n');
    const chained = ['GAME.BAS', 'SUB.PRG', 'OTHER.BAS'].map((name) => program(name, '10 PRINT "' + name + '"\r\n'));
    await page.click('#clear');
    done = loaded(page);
    await page.setInputFiles('#file-input', [menu, ...chained]);
    await done;
    await chooseRow(page, 'MENU.BAS');
    const fileLinks = await page.$$eval('#listing a.file-link', (found) => found.map((link) =>
      link.closest('.line').dataset.line + ' ' + link.dataset.file));
    check(fileLinks.join() === '10 GAME.BAS,20 SUB.PRG,30 OTHER.BAS',
      'CHAIN, RUN and LOAD of a loaded file link to it; a missing one and a PRINT do not', fileLinks.join());
    await shot(page, 'chain-links');
    await page.click('#listing a.file-link >> nth=1');
    const followed = await page.textContent('#listing-heading');
    await page.goBack();
    check(followed === 'SUB.PRG' && await page.textContent('#listing-heading') === 'MENU.BAS',
      'a file link opens its file, and Back returns', followed);
  }

  // Step 5: 2,000 files at once, chosen as a folder (the time from the choice to the last row),
  // then dropped: the time from the drop to the last row, and the longest task of the main
  // thread from the drop on (the files are made in the page before it, from the local server).
  await page.click('#clear');
  done = loaded(page);
  const start = Date.now();
  await page.setInputFiles('#folder-input', many);
  await done;
  figure('2,000 files chosen as a folder: ' + (Date.now() - start) + ' ms to the last row');
  let summary = await page.textContent('#status');
  const tokenizable = listings.filter((listing) => toolOutput(put('L.ASC', listing), 'L.ASC', ['/t']) !== null).length;
  const texts = Array.from({ length: 1000 }, (_, k) => Math.floor((2 * k + 1) / 2) % programs.length);
  const tokenized = texts.filter((which) => toolOutput(put('L.ASC', listings[which]), 'L.ASC', ['/t']) !== null).length;
  figure('texts the tool tokenizes: ' + tokenizable + ' of ' + listings.length + ' listings');
  check(/^2,000 files/.test(summary) && summary.includes(tokenized.toLocaleString('en') + ' tokenized'),
    'the 2,000 files chosen are listed, ' + tokenized + ' texts tokenized as the tool tokenizes them', summary);
  await page.click('#clear');
  const served = await newPage(1280, 800);
  await served.goto(base + 'index.html');
  await served.evaluate(() => toktxt.ready);
  const manyPaths = [];
  const walk = (folder) => fs.readdirSync(folder, { withFileTypes: true }).forEach((found) => {
    const full = path.join(folder, found.name);
    if (found.isDirectory()) walk(full);
    else manyPaths.push(path.relative(many, full));
  });
  walk(many);
  await served.evaluate(async (names) => {
    window.manyFiles = [];
    for (let at = 0; at < names.length; at += 50) {
      window.manyFiles.push(...await Promise.all(names.slice(at, at + 50).map(async (name) =>
        new File([await (await fetch('many/' + encodeURI(name))).arrayBuffer()], name.split('/').pop()))));
    }
  }, manyPaths);
  done = loaded(served);
  const timing = await served.evaluate(() => new Promise((resolve) => {
    const transfer = new DataTransfer();
    for (const file of window.manyFiles) transfer.items.add(file);
    let longest = 0;
    const observer = new PerformanceObserver((found) => {
      for (const task of found.getEntries()) longest = Math.max(longest, task.duration);
    });
    document.addEventListener('toktxt-loaded', () => {
      const took = performance.now() - dropped;
      // The observer reports a task once it ended: a beat later.
      setTimeout(() => {
        observer.disconnect();
        resolve({ took, longest });
      }, 50);
    }, { once: true });
    const dropped = performance.now();
    observer.observe({ type: 'longtask' });
    document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop',
      { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }));
  await done;
  summary = await served.textContent('#status');
  figure('2,000 files dropped: ' + Math.round(timing.took) + ' ms to the last row, the longest task ' +
    'of the main thread ' + Math.round(timing.longest) + ' ms');
  check(/^2,000 files/.test(summary), 'the 2,000 files dropped are listed', summary);
  check(timing.took < 3000, 'the 2,000 files are listed in under 3 s', Math.round(timing.took) + ' ms');
  check(timing.longest <= 100, 'no task of the main thread over 100 ms', Math.round(timing.longest) + ' ms');
  await served.context().close();

  // Step 5b: cancel and speed. Clear stops a load in progress; a dropped folder is read in
  // parallel (its time); 10,000 files dropped at once, some differing from another only in case
  // (the time to the last row, the longest task, none lost); an option changed over all of them
  // in slices.
  {
    const fast = await newPage(1280, 800);
    await fast.goto(base + 'index.html');
    await fast.evaluate(() => toktxt.ready);
    // Drops window.dropped: the transfer is made in a task before the one of the drop, so that
    // the page's own tasks are measured, from the drop to the last row.
    const dropFiles = async (target) => {
      await target.evaluate(() => {
        window.transfer = new DataTransfer();
        for (const file of window.dropped) window.transfer.items.add(file);
      });
      return target.evaluate(() => new Promise((resolve) => {
        let longest = 0;
        let start = 0;
        const observer = new PerformanceObserver((found) => {
          for (const task of found.getEntries()) longest = Math.max(longest, task.duration);
        });
        document.addEventListener('toktxt-loaded', () => {
          const took = performance.now() - start;
          setTimeout(() => {
            observer.disconnect();
            resolve({ took, longest });
          }, 50);
        }, { once: true });
        setTimeout(() => {
          start = performance.now();
          observer.observe({ type: 'longtask' });
          document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop',
            { dataTransfer: window.transfer, bubbles: true, cancelable: true }));
        }, 100);
      }));
    };
    // The files: the corpus and the tool's listings of it, under 10,000 names, every 50th with a
    // twin of its name in other case holding the other file.
    await fast.evaluate(async (names) => {
      const bases = [];
      for (const name of names) bases.push(new Uint8Array(await (await fetch('many/' + encodeURI(name))).arrayBuffer()));
      window.dropped = [];
      for (let i = 0; window.dropped.length < 10000; i++) {
        const name = 'F' + String(i).padStart(5, '0') + (i % 2 === 0 ? '.BAS' : '.ASC');
        window.dropped.push(new File([bases[i % bases.length]], name));
        if (i % 50 === 0) window.dropped.push(new File([bases[(i + 1) % bases.length]], name.toLowerCase()));
      }
    }, manyPaths.slice(0, 80));
    // Clear while it loads.
    await fast.evaluate(() => {
      const transfer = new DataTransfer();
      for (const file of window.dropped) transfer.items.add(file);
      document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop',
        { dataTransfer: transfer, bubbles: true, cancelable: true }));
    });
    await fast.waitForTimeout(150);
    const midway = await fast.textContent('#status');
    await fast.click('#clear');
    await fast.waitForTimeout(1500);
    const afterClear = { status: await fast.textContent('#status'), rows: (await rowsText(fast)).length };
    check(/^Reading/.test(midway) && afterClear.status === 'Ready: no files yet.' && afterClear.rows === 0,
      'Clear stops a load in progress', midway + ' / ' + JSON.stringify(afterClear));
    done = loaded(fast);
    await fast.setInputFiles('#file-input', [sample]);
    await done;
    check((await rowsText(fast)).join() === 'DEMO.BAS | Listed', 'after Clear the next files are taken alone', (await rowsText(fast)).join());
    await fast.click('#clear');

    // A folder dropped for real, read in parallel. Its files are counted as the walk finds them:
    // when the count first holds all of them, the browser has not yet been asked for the File of
    // every one (it makes each on the page's thread, which would hold the count back).
    await fast.evaluate(() => {
      window.filesAsked = 0;
      // The type of a file's entry has no global name in Chromium: it is found through the
      // first folder dropped, its reader and the first file it gives.
      const getAsEntry = DataTransferItem.prototype.webkitGetAsEntry;
      DataTransferItem.prototype.webkitGetAsEntry = function () {
        const folder = getAsEntry.call(this);
        const readerType = folder && folder.isDirectory ? Object.getPrototypeOf(folder.createReader()) : null;
        if (readerType === null || readerType.counted) return folder;
        readerType.counted = true;
        const readEntries = readerType.readEntries;
        readerType.readEntries = function (found, failed) {
          return readEntries.call(this, (batch) => {
            const file = batch.find((entry) => entry.isFile);
            const fileType = file === undefined ? null : Object.getPrototypeOf(file);
            if (fileType !== null && !fileType.counted) {
              fileType.counted = true;
              const asked = fileType.file;
              fileType.file = function (...args) {
                window.filesAsked++;
                return asked.apply(this, args);
              };
            }
            found(batch);
          }, failed);
        };
        return folder;
      };
      window.askedWhenAllFound = null;
      const status = document.getElementById('status');
      new MutationObserver(() => {
        if (window.askedWhenAllFound === null && / of 2,000 files/.test(status.textContent)) {
          window.askedWhenAllFound = window.filesAsked;
        }
      }).observe(status, { childList: true, characterData: true, subtree: true });
    });
    done = loaded(fast);
    const folderStart = Date.now();
    const cdp = await fast.context().newCDPSession(fast);
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await cdp.send('Input.dispatchDragEvent', { type, x: 150, y: 250, data: { items: [], files: [many], dragOperationsMask: 1 } });
    }
    await done;
    const folderTook = Date.now() - folderStart;
    const folderStatus = await fast.textContent('#status');
    figure('2,000 files dropped as a folder: ' + folderTook + ' ms to the last row');
    check(/^2,000 files/.test(folderStatus) && folderTook < 5000, 'a dropped folder of 2,000 files is read in under 5 s', folderTook + ' ms: ' + folderStatus);
    const asked = await fast.evaluate(() => [window.askedWhenAllFound, window.filesAsked]);
    check(asked[0] !== null && asked[0] < 2000 && asked[1] === 2000,
      'a dropped folder\'s files are all counted before the browser is asked for each',
      'asked for ' + asked[0] + ' when all were counted, ' + asked[1] + ' in all');
    await fast.click('#clear');

    const timing = await dropFiles(fast);
    const status10k = await fast.textContent('#status');
    const count = await fast.evaluate(() => window.dropped.length);
    figure(count.toLocaleString('en') + ' files dropped: ' + Math.round(timing.took) + ' ms to the last row, the longest task ' +
      Math.round(timing.longest) + ' ms');
    check(status10k.startsWith(count.toLocaleString('en') + ' files'), 'none of ' + count.toLocaleString('en') + ' files dropped is lost', status10k);
    check(timing.longest <= 100, 'no task of the main thread over 100 ms while 10,000 files come', Math.round(timing.longest) + ' ms');
    await shot(fast, 'ten-thousand');
    // An option over every file, in slices.
    await fast.click('#options summary');
    const option = await fast.evaluate(() => new Promise((resolve) => {
      let longest = 0;
      const observer = new PerformanceObserver((found) => {
        for (const task of found.getEntries()) longest = Math.max(longest, task.duration);
      });
      observer.observe({ type: 'longtask' });
      const start = performance.now();
      document.addEventListener('toktxt-reprocessed', () => {
        const took = performance.now() - start;
        setTimeout(() => {
          observer.disconnect();
          resolve({ took, longest });
        }, 50);
      }, { once: true });
      document.getElementById('option-gwbasic').click();
    }));
    figure('an option changed over ' + count.toLocaleString('en') + ' files: ' + Math.round(option.took) + ' ms, the longest task ' +
      Math.round(option.longest) + ' ms');
    check(option.longest <= 100, 'an option changed over every file is applied in slices', Math.round(option.longest) + ' ms');
    // The option changed back with a file shown whose listing it changes: that listing is the
    // new one in the first task after the change, the other files follow in tasks of their own
    // (one of the page's tasks runs before the change ends), and once it ends the list is in the
    // same order with the counts it had before the first change.
    const changed = await fast.evaluate(async () => {
      const listing = (bytes, gwbasic) => toktxt.convert(bytes, { decipher: true, codePage: 437,
        gwbasic }).listing.slice(0, 1000).join();
      for (const file of window.dropped.slice().sort((a, b) => (a.name < b.name ? -1 : 1))) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        if (toktxt.kind(bytes).kind === 'program' && listing(bytes, true) !== listing(bytes, false)) {
          return file.name;
        }
      }
      return null;
    });
    if (changed === null) {
      check(false, 'a file whose listing the option changes');
    } else {
      await chooseRow(fast, changed);
      await listingText(fast);
      const before = { rows: await rowsText(fast), listing: await fast.textContent('#listing') };
      const back = await fast.evaluate(() => new Promise((resolve) => {
        const status = document.getElementById('status');
        const seen = {};
        document.addEventListener('toktxt-reprocessed', () => {
          seen.status = status.textContent;
          seen.ended = true;
          setTimeout(() => resolve(seen), 0);
        }, { once: true });
        document.getElementById('option-gwbasic').click();
        setTimeout(() => {
          seen.sliced = seen.ended !== true;
          seen.listing = document.getElementById('listing').textContent;
        }, 0);
      }));
      await listingText(fast);
      const after = { rows: await rowsText(fast), listing: await fast.textContent('#listing') };
      check(back.sliced, 'an option change over 10,000 files gives the page a task before it ends');
      check(after.listing.startsWith(back.listing) &&
        back.listing !== before.listing.slice(0, back.listing.length),
      'the listing shown is changed first, in the task of the change', changed);
      check(after.rows.join() === before.rows.join() && back.status === status10k,
        'after an option change the list keeps its order and the counts are right', back.status + ' / ' + status10k);
    }
    await fast.context().close();
  }
  done = loaded(page);
  await page.setInputFiles('#folder-input', many);
  await done;
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  const drawn = await page.$$eval('.file-row', (found) => found.length);
  check(height <= 800 && drawn < 100, 'the list draws only the rows in sight', drawn + ' rows, page ' + height + ' px');
  const allPaths = await page.evaluate(() => new Set(Array.from(document.querySelectorAll('.file-path'), (p) => p.textContent)).size);
  check(allPaths === drawn, 'no name twice', allPaths + ' of ' + drawn);
  await page.fill('#filter-name', 'SET03/PART1');
  await page.selectOption('#filter-outcome', 'Tokenized');
  const filtered = await rowsText(page);
  check(filtered.length > 0 && filtered.every((row) => row.includes('SET03/PART1/') && row.endsWith('| Tokenized')),
    'the filter by name and by outcome', filtered.slice(0, 3).join('; '));
  await shot(page, 'many');
  await page.fill('#filter-name', '');
  await page.selectOption('#filter-outcome', '');

  // Step 6: layout. No word broken: every button and row one line high.
  const tall = await page.$$eval('button, .button, .file-row', (found) => found
    .filter((element) => element.offsetParent !== null && element.getBoundingClientRect().height > 40)
    .map((element) => element.textContent));
  check(tall.length === 0, 'no button or row breaks its words', tall.join(', '));
  await page.context().close();

  // A narrow screen: the listing follows the row chosen; the Tab order follows what is seen.
  const narrow = await newPage(390, 844);
  await narrow.goto('file://' + path.join(pageDir, 'index.html'));
  await narrow.evaluate(() => toktxt.ready);
  done = loaded(narrow);
  await narrow.setInputFiles('#file-input', programs.slice(0, 12));
  await done;
  await narrow.click('.file-row >> nth=' + Math.min(3, Math.min(12, programs.length) - 1));
  const followed = await narrow.$eval('#listing-section', (element) => {
    const box = element.getBoundingClientRect();
    return box.top >= -1 && box.top < window.innerHeight;
  });
  check(followed, 'on a narrow screen the listing follows the row chosen');
  await shot(narrow, 'narrow');
  const order = await narrow.evaluate(async () => {
    const stops = Array.from(document.querySelectorAll('a[href], button, input, select, summary, [tabindex="0"]'))
      .filter((element) => element.tabIndex >= 0 && element.checkVisibility() &&
        element.getBoundingClientRect().left >= 0);
    const tops = stops.map((element) => element.getBoundingClientRect().top + window.scrollY);
    return tops.every((top, i) => i === 0 || top >= tops[i - 1] - 40);
  });
  check(order, 'the Tab order follows the page from top to bottom');
  const tallNarrow = await narrow.$$eval('button, .button, .file-row', (found) => found
    .filter((element) => element.offsetParent !== null && element.getBoundingClientRect().height > 40)
    .map((element) => element.textContent));
  check(tallNarrow.length === 0, 'at 390 px no button or row breaks its words', tallNarrow.join(', '));
  await narrow.context().close();

  // Access: the listing a named region whose current line is said with its text; links named by
  // the line they lead to; rows with their size and position; the status said at most once a
  // second; the progress bar named; type-ahead in the list; at 390 px no sideways scroll, with a
  // long path and the Variables panel of the largest program.
  {
    const access = await newPage(1280, 800);
    await access.goto('file://' + path.join(pageDir, 'index.html'));
    await access.evaluate(() => toktxt.ready);
    // The status said while 2,000 files come.
    await access.evaluate(() => {
      window.saidChanges = 0;
      new MutationObserver(() => window.saidChanges++).observe(document.getElementById('status-said'),
        { childList: true, characterData: true, subtree: true });
    });
    done = loaded(access);
    const started = Date.now();
    await access.setInputFiles('#folder-input', many);
    await done;
    await access.waitForTimeout(1100);  // the last status is said within a second
    const tookSaid = Date.now() - started;
    const said = { changes: await access.evaluate(() => window.saidChanges), text: await access.textContent('#status-said') };
    check(said.changes <= Math.ceil(tookSaid / 1000) + 1 && said.text === await access.textContent('#status'),
      'the status is said at most once a second, and its last text', JSON.stringify(said) + ' in ' + tookSaid + ' ms');
    check(await access.getAttribute('#progress', 'aria-label') === 'Files read', 'the progress bar is named');
    const rows = await access.$$eval('.file-row', (found) => found.slice(0, 3).map((row) =>
      [row.getAttribute('aria-setsize'), row.getAttribute('aria-posinset')]));
    check(rows.length === 3 && rows.every(([size], i) => size === '2000') && rows.map(([, at]) => at).join() === '1,2,3',
      'rows tell their set size and position', JSON.stringify(rows));
    // Type-ahead.
    await access.focus('#file-list');
    const target = (await rowsText(access))[5].split(' | ')[0].split('/').pop();
    await access.keyboard.type(target.slice(0, 6));
    check(await access.textContent('#listing-heading .heading-name') === target, 'typing in the list goes to the file of that name',
      target + ' / ' + await access.textContent('#listing-heading'));
    await access.click('#clear');
    done = loaded(access);
    await access.setInputFiles('#file-input', [largest]);
    await done;
    await listingText(access);
    const region = await access.$eval('#listing', (element) => [element.getAttribute('role'),
      document.getElementById(element.getAttribute('aria-labelledby')).textContent]);
    check(region[0] === 'region' && region[1] === path.basename(largest), 'the listing is a region named by its file', region.join());
    await access.focus('#listing');
    await access.keyboard.press('ArrowDown');
    await access.keyboard.press('ArrowDown');
    const lineSaid = await access.textContent('#line-said');
    const lineText = await access.$eval('#listing .line.current', (line) => line.textContent.trim());
    check(lineSaid.startsWith('Line ') && lineSaid.includes(lineText), 'the line chosen is said with its text', lineSaid);
    const links = await access.$$eval('#listing a.line-reference', (found) => found.map((link) =>
      [link.getAttribute('aria-label'), link.dataset.target]));
    check(links.length > 0 && links.every(([label, target]) => label === 'Go to line ' + target),
      'every link of the listing is named by the line it goes to', JSON.stringify(links.slice(0, 3)));
    await access.click('#variables-panel summary');
    await access.waitForSelector('#variables dd a', { timeout: 5000 }).catch(() => {});
    const panelLinks = await access.$$eval('#variables a', (found) => found.slice(0, 50).map((link) => link.getAttribute('aria-label')));
    check(panelLinks.length > 0 && panelLinks.every((label) => /^Line \d+$/.test(label)), 'the panel\'s links are named by their line', panelLinks.slice(0, 3).join());
    await access.context().close();

    const small = await newPage(390, 844);
    await small.goto('file://' + path.join(pageDir, 'index.html'));
    await small.evaluate(() => toktxt.ready);
    done = loaded(small);
    await small.setInputFiles('#folder-input', path.join(workDir, 'long'));
    await done;
    const wideLong = await small.evaluate(() => document.documentElement.scrollWidth);
    await shot(small, 'narrow-long-path');
    await small.click('#clear');
    done = loaded(small);
    await small.setInputFiles('#file-input', [largest]);
    await done;
    await small.click('#variables-panel summary');
    await small.waitForSelector('#variables dt', { timeout: 5000 }).catch(() => {});
    const narrowSide = await small.evaluate(() => ({ width: document.documentElement.scrollWidth,
      panel: document.getElementById('side').getBoundingClientRect().height }));
    check(wideLong <= 390 && narrowSide.width <= 390 && narrowSide.panel <= 400,
      'at 390 px nothing scrolls sideways, and the Variables panel keeps a height of its own',
      'long path ' + wideLong + ' px, ' + JSON.stringify(narrowSide));
    await small.$eval('#side', (element) => element.scrollIntoView());
    await shot(small, 'narrow-variables');
    await small.context().close();
  }

  // The dark scheme.
  const dark = await browser.newContext({ viewport: { width: 1280, height: 800 }, colorScheme: 'dark' });
  const darkPage = await dark.newPage();
  await darkPage.goto('file://' + path.join(pageDir, 'index.html'));
  await darkPage.evaluate(() => toktxt.ready);
  await darkPage.click('#try-sample');
  await darkPage.waitForFunction(() => document.querySelector('#listing .line-number') !== null);
  await shot(darkPage, 'dark');
  const darkContrasts = await contrastsOf(darkPage);
  const darkLow = Object.keys(darkContrasts).filter((kind) => darkContrasts[kind] < 4.5);
  check(Object.keys(darkContrasts).length >= 5 && darkLow.length === 0,
    'every part has a contrast of 4.5:1 at least in the dark scheme',
    Object.keys(darkContrasts).map((kind) => kind + ' ' + darkContrasts[kind].toFixed(2)).join(', '));
  await dark.close();

  await browser.close();
  server.close();
  console.log('end of results');
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  check(false, 'the browser test runs', String(error && error.stack || error));
  console.log('end of results');
  process.exit(1);
});
