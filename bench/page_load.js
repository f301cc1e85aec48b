// Times the page in headless Chromium over thousands of files, built pages side by side: its
// start (from the address given to "Ready: no files yet.", the module loaded), a folder dropped (the time until the first count of files shows, until the count holds every
// file, to the last row, the longest task of the main thread) and an option changed over every
// file (its time, the longest task).
//
//   node bench/page_load.js CORPUS_DIR BROWSER PAGE_DIR [PAGE_DIR...] [--files N] [--rounds R]
//
// The folder is the corpus (its *.BAS files) copied round into N files (default 2,927), in
// folders of 100 below one folder; each round drops it on every page in turn, in an order that
// turns each round, each in a browser context of its own. The figures are the medians over R
// rounds (default 5) with their minimum and maximum, and each page's ratio to the first, paired
// by round. Long tasks are those over 50 ms that Chromium reports (PerformanceObserver
// "longtask"); 0 when there was none.
'use strict';
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { chromium } = require(path.join(__dirname, '..', 'web', 'node_modules', 'playwright-core'));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  if (at < 0) return fallback;
  const value = Number(args[at + 1]);
  args.splice(at, 2);
  return value;
};
const fileCount = option('--files', 2927);
const rounds = option('--rounds', 5);
const [corpusDir, browserPath, ...pages] = args;
if (!corpusDir || !browserPath || pages.length === 0) {
  console.error('usage: node bench/page_load.js CORPUS_DIR BROWSER PAGE_DIR [PAGE_DIR...] ' +
    '[--files N] [--rounds R]');
  process.exit(2);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'page-load-'));
const tree = path.join(work, 'PROGRAMS');
const programs = fs.readdirSync(corpusDir).filter((name) => /\.bas$/i.test(name)).sort();
for (let i = 0; i < fileCount; i++) {
  const folder = path.join(tree, 'D' + String(Math.floor(i / 100)).padStart(3, '0'));
  fs.mkdirSync(folder, { recursive: true });
  const name = programs[i % programs.length];
  fs.copyFileSync(path.join(corpusDir, name), path.join(folder, i + '-' + name));
}

// Each page folder served under /N/.
const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm' };
const server = http.createServer((request, response) => {
  const [, index, name] = /^\/(\d+)\/(.*)$/.exec(new URL(request.url, 'http://x').pathname) || [];
  const file = index === undefined ? '' : path.join(pages[Number(index)], path.basename(name || 'index.html'));
  if (file === '' || !fs.existsSync(file)) {
    response.writeHead(404);
    response.end();
    return;
  }
  response.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream' });
  response.end(fs.readFileSync(file));
});

// One drop of the tree on page `index`, then an option changed: the figures in ms.
async function measure(browser, base, index) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  // The start: the status says "Ready" once the converter is loaded.
  await page.addInitScript(() => {
    const observer = new MutationObserver(() => {
      const status = document.getElementById('status');
      if (status !== null && status.textContent.startsWith('Ready')) {
        window.readyAt = performance.now();
        observer.disconnect();
      }
    });
    observer.observe(document, { childList: true, characterData: true, subtree: true });
  });
  await page.goto(base + index + '/index.html');
  await page.waitForFunction(() => window.readyAt !== undefined);
  await page.evaluate((count) => {
    window.fileCount = count;
    return toktxt.ready;
  }, fileCount);
  await page.evaluate(() => {
    const status = document.getElementById('status');
    window.figures = { firstCount: null, allCounted: null, longestLoad: 0, longestOption: 0 };
    window.phase = 'load';
    new PerformanceObserver((found) => {
      for (const task of found.getEntries()) {
        const key = window.phase === 'load' ? 'longestLoad' : 'longestOption';
        window.figures[key] = Math.max(window.figures[key], task.duration);
      }
    }).observe({ type: 'longtask' });
    document.addEventListener('drop', () => { window.droppedAt = performance.now(); }, { capture: true });
    // The first status that counts a file found, and the first that counts all of them.
    const all = ' of ' + window.fileCount.toLocaleString('en') + ' files';
    new MutationObserver(() => {
      if (window.droppedAt === undefined) return;
      const since = performance.now() - window.droppedAt;
      if (window.figures.firstCount === null && /of [1-9]/.test(status.textContent)) {
        window.figures.firstCount = since;
      }
      if (window.figures.allCounted === null && window.phase === 'load' &&
        status.textContent.includes(all)) {
        window.figures.allCounted = since;
      }
    }).observe(status, { childList: true, characterData: true, subtree: true });
    window.loadedAt = new Promise((resolve) => document.addEventListener('toktxt-loaded',
      () => resolve(performance.now()), { once: true }));
  });
  const cdp = await context.newCDPSession(page);
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', { type, x: 150, y: 250,
      data: { items: [], files: [tree], dragOperationsMask: 1 } });
  }
  const figures = await page.evaluate(async (count) => {
    const lastRow = (await window.loadedAt) - window.droppedAt;
    await new Promise((resolve) => setTimeout(resolve, 100));  // a long task is told once it ended
    const status = document.getElementById('status').textContent;
    if (!status.startsWith(count.toLocaleString('en') + ' files')) throw new Error('not every file listed: ' + status);
    window.phase = 'option';
    document.querySelector('#options').open = true;
    const start = performance.now();
    await new Promise((resolve) => {
      document.addEventListener('toktxt-reprocessed', resolve, { once: true });
      document.getElementById('option-gwbasic').click();
    });
    const option = performance.now() - start;
    await new Promise((resolve) => setTimeout(resolve, 100));
    return { ready: window.readyAt, firstCount: window.figures.firstCount,
      allCounted: window.figures.allCounted,
      lastRow, longestLoad: window.figures.longestLoad,
      option, longestOption: window.figures.longestOption };
  }, fileCount);
  await context.close();
  return figures;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
// null where a round never saw it (a count of every file that no status showed before the last
// row).
const spread = (values, digits) => (values.includes(null) ? 'not in ' +
  values.filter((value) => value === null).length + ' of ' + values.length + ' rounds' :
  median(values).toFixed(digits) + ' (' + Math.min(...values).toFixed(digits) + '-' +
  Math.max(...values).toFixed(digits) + ')');

(async () => {
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = 'http://127.0.0.1:' + server.address().port + '/';
  const browser = await chromium.launch({ executablePath: browserPath,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-sync'] });
  console.log(`${fileCount} files (${programs.length} programs of ${corpusDir} copied round), ` +
    `folders of 100, ${rounds} rounds`);
  const results = pages.map(() => []);
  for (let round = 0; round < rounds; round++) {
    for (let k = 0; k < pages.length; k++) {
      const index = (round + k) % pages.length;
      results[index].push(await measure(browser, base, index));
    }
  }
  const keys = [['ready', 'ready'], ['firstCount', 'first count shown'], ['allCounted', 'every file counted'],
    ['lastRow', 'last row'],
    ['longestLoad', 'longest task of the load'], ['option', 'option changed'],
    ['longestOption', 'longest task of the option']];
  pages.forEach((page, index) => {
    console.log(page + ':');
    for (const [key, title] of keys) {
      const values = results[index].map((figures) => figures[key]);
      let line = '  ' + (title + ':').padEnd(29) + spread(values, 0) +
        (values.includes(null) ? '' : ' ms');
      const paired = values.map((value, i) => [value, results[0][i][key]]);
      if (index > 0 && key !== 'longestLoad' && key !== 'longestOption' &&
        paired.every(([mine, first]) => mine !== null && first !== null)) {
        line += ', ' + spread(values.map((value, i) => value / results[0][i][key]), 2) + 'x the first';
      }
      console.log(line);
    }
  });
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
})().catch((error) => {
  console.error(String(error && error.stack || error));
  fs.rmSync(work, { recursive: true, force: true });
  process.exit(1);
});
