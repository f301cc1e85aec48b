// The page's lines of a listing (after reader.js): the line chosen, the lines that jump to it
// and the variables, go to line, jumps with Back and Forward (the address holds the file and the
// line), the search in the listing shown and across every file (search.js), wrap, text size,
// print, the next and previous file by the keyboard.
(function (page) {
  'use strict';

  const { byId, kSlice, utf8, pause, loadScript, entries, byPath, shownName } = page;
  const listingView = byId('listing');

  // ---- Lines: the one chosen, jumps, Back and Forward.

  let currentLine = null;  // the element of the line chosen

  // Where a line lies in the listing's scrolled content.
  function topInListing(element) {
    return element.getBoundingClientRect().top - listingView.getBoundingClientRect().top +
      listingView.scrollTop;
  }

  // The line chosen is marked and in the address (the step of the history is replaced: only
  // jumps make new steps), and said to a screen reader with its text.
  function setCurrentLine(element, scroll) {
    if (currentLine !== null) currentLine.classList.remove('current');
    currentLine = element;
    if (element === null) return;
    element.classList.add('current');
    if (element.dataset.line !== undefined && page.chosen !== null) {
      record(page.chosen, Number(element.dataset.line), true);
    }
    if (scroll) {
      listingView.scrollTop = Math.max(0, topInListing(element) - listingView.clientHeight / 3);
      listingView.scrollLeft = 0;  // a line begins with its number
    }
    showLineInfo(element);
  }

  // "Jumped to from": the lines whose GOTO, GOSUB, THEN, ELSE, RESTORE, RUN, RESUME or ON ...
  // GOTO name the line chosen, each a link.
  function showLineInfo(element) {
    const info = byId('line-info');
    info.textContent = '';
    const number = element.dataset.line === undefined ? null : Number(element.dataset.line);
    if (number === null) return;
    const from = page.listingFacts().jumpsTo.get(number) || [];
    const heading = document.createElement('h3');
    heading.textContent = 'Line ' + number;
    const text = document.createElement('p');
    text.className = 'jumped-from';
    if (from.length === 0) {
      text.textContent = 'No line jumps to it.';
    } else {
      text.append('Jumped to from ');
      from.forEach((source, i) => {
        if (i > 0) text.append(', ');
        text.append(lineLink(source));
      });
      text.append('.');
    }
    info.append(heading, text);
    // Said to a screen reader: the line's text, then where it is jumped to from.
    if (element === currentLine) {
      byId('line-said').textContent = 'Line ' + number + ': ' + element.textContent.trim() + '. ' +
        text.textContent;
    }
  }

  function lineLink(number) {
    const link = document.createElement('a');
    link.href = '#';
    link.className = 'line-link';
    link.dataset.target = String(number);
    link.textContent = String(number);
    link.setAttribute('aria-label', 'Line ' + number);
    return link;
  }

  function showVariables() {
    const panel = byId('variables');
    const variables = page.listingFacts().variables;
    const names = Array.from(variables.keys()).sort();
    const table = document.createElement('dl');
    for (const name of names) {
      const term = document.createElement('dt');
      term.textContent = name;
      const uses = document.createElement('dd');
      variables.get(name).forEach((number, i) => {
        if (i > 0) uses.append(' ');
        uses.append(lineLink(number));
      });
      table.append(term, uses);
    }
    panel.replaceChildren(names.length === 0 ? 'No variables.' : table);
  }

  // Goes to line `number` (the first line whose number is at least it), recorded in the
  // history unless told otherwise; false when the listing has no such line.
  function goToLine(number, how) {
    if (page.shown === null) return false;
    let index = page.shown.lineOf.get(number);
    if (index === undefined) {
      const after = page.finishListing().findIndex((element) =>
        element.dataset.line !== undefined && Number(element.dataset.line) >= number);
      if (after < 0) return false;
      index = after;
    }
    const element = page.finishListing()[index];
    if (!how || how.record !== false) record(page.chosen, Number(element.dataset.line), false);
    setCurrentLine(element, true);
    return true;
  }

  // The address holds the file and the line: #PATH:LINE. A jump is a step of the history, so
  // that Back and Forward follow jumps.
  function addressOf(entry, line) {
    return '#' + encodeURI(entry.path).replace(/#/g, '%23') + (line === null ? '' : ':' + line);
  }
  function record(entry, line, replace) {
    const address = addressOf(entry, line);
    if (location.hash === address) return;
    const state = { path: entry.path, line };
    // The first file chosen is a step of its own after the page's, so that Back returns to the
    // overview of the files instead of leaving the page.
    if (replace && location.hash !== '' && location.hash !== '#') {
      history.replaceState(state, '', address);
    } else {
      history.pushState(state, '', address);
    }
  }
  // The file and line of an address: {path, line}, or null.
  function parseAddress(hash) {
    const found = /^#(.*?)(?::(\d+))?$/.exec(hash);
    if (found === null || found[1] === '') return null;
    try {
      return { path: decodeURI(found[1]).replace(/%23/g, '#'),
        line: found[2] === undefined ? null : Number(found[2]) };
    } catch (error) {
      return null;
    }
  }
  // The address the page was opened with (a reload), followed once its file is given again.
  let pendingAddress = parseAddress(location.hash);
  function followPending(entry) {
    if (pendingAddress === null || entry.path !== pendingAddress.path) return false;
    const line = pendingAddress.line;
    pendingAddress = null;
    page.choose(entry, { line, record: false, keepFocus: true });
    return true;
  }
  function followAddress() {
    if (location.hash === '' || location.hash === '#') {
      if (entries.length > 0) page.showOverview();
      return;
    }
    const found = /^#(.*?)(?::(\d+))?$/.exec(location.hash);
    if (found === null || found[1] === '') return;
    let path;
    try {
      path = decodeURI(found[1]).replace(/%23/g, '#');
    } catch (error) {
      return;
    }
    const entry = byPath.get(path);
    if (entry === undefined) return;
    const line = found[2] === undefined ? null : Number(found[2]);
    if (entry !== page.chosen) page.choose(entry, { line, record: false, keepFocus: true });
    else if (line !== null) goToLine(line, { record: false });
    else listingView.scrollTop = 0;
  }
  window.addEventListener('popstate', followAddress);
  // Leaving the page drops every file read: the browser asks first.
  window.addEventListener('beforeunload', (event) => {
    if (entries.length > 0) event.preventDefault();
  });

  // Jumps: a reference in the listing, or a line link of the panels.
  document.addEventListener('click', (event) => {
    const fileLink = event.target.closest('a[data-file]');
    if (fileLink !== null) {
      event.preventDefault();
      const entry = byPath.get(fileLink.dataset.file);
      const from = fileLink.closest('.line');
      if (entry !== undefined) {
        if (from && from.dataset.line !== undefined) record(page.chosen, Number(from.dataset.line), false);
        page.choose(entry);
      }
      return;
    }
    const link = event.target.closest('a[data-target]');
    if (link === null) return;
    event.preventDefault();
    jumpFrom(link.closest('.line'), Number(link.dataset.target));
  });
  function jumpFrom(fromLine, target) {
    if (fromLine && fromLine.dataset.line !== undefined) {
      // The line jumped from is a step of its own, so that Back returns to it.
      record(page.chosen, Number(fromLine.dataset.line), false);
      if (currentLine !== fromLine) setCurrentLine(fromLine, false);
    }
    goToLine(target);
  }
  listingView.addEventListener('mouseover', (event) => {
    const line = event.target.closest('.line');
    if (line !== null && line.dataset.line !== undefined && currentLine === null) showLineInfo(line);
  });
  listingView.addEventListener('click', (event) => {
    const line = event.target.closest('.line');
    if (line !== null && event.target.closest('a') === null) setCurrentLine(line, false);
  });
  // The listing is one stop of the Tab key: the arrows choose a line, Enter follows its first
  // reference, Alt+Left goes back (the browser's own).
  listingView.addEventListener('keydown', (event) => {
    if (page.shown === null || event.altKey || event.ctrlKey || event.metaKey) return;
    const lines = page.finishListing();
    const at = currentLine === null ? -1 : lines.indexOf(currentLine);
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const next = Math.max(0, Math.min(lines.length - 1, at + (event.key === 'ArrowDown' ? 1 : -1)));
      setCurrentLine(lines[next], false);
      const element = lines[next];
      const top = topInListing(element);
      if (top < listingView.scrollTop || top + element.offsetHeight >
        listingView.scrollTop + listingView.clientHeight) {
        listingView.scrollTop = Math.max(0, top - listingView.clientHeight / 3);
      }
    } else if (event.key === 'Enter' && currentLine !== null) {
      const link = currentLine.querySelector('a[data-target]');
      if (link !== null) {
        event.preventDefault();
        jumpFrom(currentLine, Number(link.dataset.target));
      }
    }
  });

  // The skip link leads to the listing without touching the address, which holds the file.
  document.querySelector('.skip').addEventListener('click', (event) => {
    event.preventDefault();
    if (!byId('listing-section').hidden) listingView.focus();
  });

  byId('goto-form').addEventListener('submit', (event) => {
    event.preventDefault();
    const number = Number(byId('goto-line').value);
    byId('goto-status').textContent = !Number.isInteger(number) || !goToLine(number) ?
      'No line ' + byId('goto-line').value + '.' : '';
  });

  // ---- Search: every match highlighted (CSS highlights, the listing's text untouched), next
  // and previous.

  const search = { matches: [], at: -1 };
  function textNodes() {
    const nodes = [];
    const walker = document.createTreeWalker(listingView, NodeFilter.SHOW_TEXT);
    let offset = 0;
    for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
      nodes.push({ node, offset });
      offset += node.length;
    }
    return nodes;
  }
  function rangeAt(nodes, start, end) {
    const place = (offset) => {
      let low = 0;
      let high = nodes.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (nodes[middle].offset <= offset) low = middle;
        else high = middle - 1;
      }
      return [nodes[low].node, offset - nodes[low].offset];
    };
    const range = document.createRange();
    range.setStart(...place(start));
    const [endNode, endOffset] = place(end - 1);
    range.setEnd(endNode, endOffset + 1);
    return range;
  }
  function runSearch(move, backwards) {
    const wanted = byId('search-text').value;
    const highlights = typeof CSS !== 'undefined' && CSS.highlights ? CSS.highlights : null;
    if (highlights) {
      highlights.delete('search');
      highlights.delete('search-current');
    }
    const count = byId('search-count');
    if (page.shown === null || wanted === '') {
      search.matches = [];
      count.textContent = '';
      return;
    }
    if (search.text !== wanted || search.matches.length === 0 || search.entry !== page.chosen) {
      page.finishListing();
      const nodes = textNodes();
      const haystack = page.shown.text.toUpperCase();
      const needle = wanted.toUpperCase();
      search.matches = [];
      for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
        search.matches.push(rangeAt(nodes, at, at + needle.length));
      }
      search.text = wanted;
      search.entry = page.chosen;
      search.at = -1;
    }
    if (search.matches.length === 0) {
      count.textContent = 'No match.';
      return;
    }
    if (move) {
      search.at = backwards ? (search.at <= 0 ? search.matches.length - 1 : search.at - 1) :
        (search.at + 1) % search.matches.length;
    }
    if (highlights) highlights.set('search', new Highlight(...search.matches));
    if (search.at >= 0) {
      const range = search.matches[search.at];
      if (highlights) highlights.set('search-current', new Highlight(range));
      const line = range.startContainer.parentElement.closest('.line');
      if (line !== null) setCurrentLine(line, true);
      const box = range.getBoundingClientRect();
      const view = listingView.getBoundingClientRect();
      if (box.left < view.left || box.right > view.right) {
        listingView.scrollLeft += box.left - view.left - view.width / 3;
      }
    }
    count.textContent = (search.at >= 0 ? (search.at + 1) + ' of ' : '') +
      search.matches.length + (search.matches.length === 1 ? ' match' : ' matches');
  }
  byId('search-form').addEventListener('submit', (event) => {
    event.preventDefault();
    runSearch(true, false);
  });
  byId('search-previous').addEventListener('click', () => runSearch(true, true));
  byId('search-text').addEventListener('input', () => runSearch(false));

  byId('variables-panel').addEventListener('toggle', () => {
    if (byId('variables-panel').open && page.shown !== null) showVariables();
  });
  // A change of wrap or size keeps the line at the top of the view at the top.
  function keepingPlace(change) {
    const lines = page.shown === null ? [] : Array.from(listingView.children);
    const top = listingView.scrollTop;
    const first = lines.find((line) => line.offsetTop + line.offsetHeight > top);
    const within = first === undefined ? 0 : top - first.offsetTop;
    const part = first === undefined || first.offsetHeight === 0 ? 0 : within / first.offsetHeight;
    change();
    if (first !== undefined) {
      listingView.scrollTop = first.offsetTop + part * first.offsetHeight;
    }
  }
  byId('wrap').addEventListener('change', () => keepingPlace(() => {
    listingView.classList.toggle('wrap', byId('wrap').checked);
  }));
  byId('text-size').addEventListener('change', () => keepingPlace(() => {
    listingView.style.fontSize = byId('text-size').value + 'rem';
  }));
  byId('print').addEventListener('click', () => window.print());
  byId('next-file').addEventListener('click', () => page.chooseBeside(1));
  byId('previous-file').addEventListener('click', () => page.chooseBeside(-1));
  byId('show-overview').addEventListener('click', page.showOverview);
  document.addEventListener('keydown', (event) => {
    if (!event.altKey || (event.key !== 'PageDown' && event.key !== 'PageUp')) return;
    event.preventDefault();
    page.chooseBeside(event.key === 'PageDown' ? 1 : -1);
  });
  // Print gives the whole listing.
  window.addEventListener('beforeprint', () => {
    if (page.shown !== null) page.finishListing();
  });

  // A new listing shown: its search made anew, and no line chosen yet.
  function searchAnew() {
    search.matches = [];
    runSearch(false);
  }
  function clearCurrentLine() {
    currentLine = null;
  }

  // ---- Search across every file (search.js, loaded when first asked for).

  let searching = 0;
  byId('search-all-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const wanted = byId('search-all').value;
    if (wanted === '') return;
    const mine = ++searching;
    const list = page.generation;
    if (typeof toktxtSearch === 'undefined') await loadScript('search.js');
    const lines = byId('found-lines');
    lines.textContent = 'Searching…';
    page.chosen = null;
    page.shown = null;
    page.drawRows();
    byId('listing-section').hidden = true;
    byId('overview').hidden = true;
    byId('found').hidden = false;
    let start = performance.now();
    const result = await toktxtSearch.find(page.sortedEntries(), (entry) => {
      if (entry.searchText === undefined) {
        const display = page.displayed(entry, true);
        entry.searchText = display === null ? null : utf8.decode(display.listing).replace(/\r\n/g, '\n');
      }
      return entry.searchText;
    }, wanted, async () => {
      if (performance.now() - start > kSlice) {
        await pause();
        start = performance.now();
      }
    }, () => mine === searching && list === page.generation);
    if (result === null) return;
    toktxtSearch.show(lines, result, wanted, (entry, number, line) => {
      page.choose(entry, number === null ? {} : { line: number });
      if (number === null && page.shown !== null) setCurrentLine(page.finishListing()[line - 1], true);
    }, shownName);
    lines.dispatchEvent(new CustomEvent('toktxt-found', { bubbles: true }));
  });

  Object.assign(page, { clearCurrentLine, showVariables, goToLine, record, followPending,
    searchAnew });
})(toktxtPage);
