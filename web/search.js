// search.js: the page's search across every file of the list, loaded the first time it is asked
// for; defines the global toktxtSearch. The page gives it the files and how to read each one's
// listing as text; it finds the lines that hold the words sought, in slices, and lists them as
// links PATH:LINE that open the file at that line.
(function (global) {
  'use strict';

  // The most lines listed: enough to show what a search finds across an archive.
  const kMostShown = 2000;

  // The lines of `entries` whose text holds `wanted` (in any case): [{entry, line, number,
  // text}], `number` the listing line's BASIC line number (null for a line without one), `line`
  // its place from 1. `textOf(entry)` is the entry's listing as text (null: none); `pause` is
  // awaited between files, and `stillWanted()` ends the search when it answers false.
  async function find(entries, textOf, wanted, pause, stillWanted) {
    const needle = wanted.toUpperCase();
    const found = [];
    let files = 0;
    for (const entry of entries) {
      if (!stillWanted()) return null;
      const text = textOf(entry);
      if (text !== null && text.toUpperCase().includes(needle)) {
        files++;
        text.split('\n').forEach((lineText, i) => {
          if (!lineText.toUpperCase().includes(needle)) return;
          const number = /^\s*(\d+)/.exec(lineText);
          found.push({ entry, line: i + 1, number: number === null ? null : Number(number[1]),
            text: lineText });
        });
      }
      await pause();
    }
    return { found, files };
  }

  // The results as a list of links into `container`; `open(entry, number)` opens one, `shown`
  // gives a file's path as the page shows it.
  function show(container, result, wanted, open, shown) {
    const summary = document.createElement('p');
    summary.setAttribute('role', 'status');
    const lines = result.found.length;
    summary.textContent = lines === 0 ? 'No file holds "' + wanted + '".' :
      lines.toLocaleString('en') + (lines === 1 ? ' line' : ' lines') + ' in ' +
      result.files.toLocaleString('en') + (result.files === 1 ? ' file' : ' files') + ' hold "' +
      wanted + '"' + (lines > kMostShown ? '; the first ' + kMostShown.toLocaleString('en') +
        ' are listed.' : '.');
    const list = document.createElement('ol');
    list.className = 'found-lines';
    for (const match of result.found.slice(0, kMostShown)) {
      const item = document.createElement('li');
      const link = document.createElement('a');
      link.href = '#';
      link.className = 'found-link';
      const place = shown(match.entry.path) + ':' + (match.number === null ? match.line : match.number);
      link.textContent = place;
      link.addEventListener('click', (event) => {
        event.preventDefault();
        open(match.entry, match.number, match.line);
      });
      const text = document.createElement('code');
      text.textContent = match.text;
      item.append(link, ' ', text);
      list.append(item);
    }
    container.replaceChildren(summary, list);
  }

  global.toktxtSearch = { find, show };
})(globalThis);
