// The page's list of files (after intake.js): one row a file, in the order of their paths, only
// the rows in sight drawn; the filter, the keys and type-ahead that choose a file, the next and
// previous file, the status said to a screen reader, and the overview of what the files are.
(function (page) {
  'use strict';

  const { byId, entries, shownName } = page;
  const status = byId('status');
  const list = byId('file-list');
  const listSpace = byId('file-list-space');
  const kRowHeight = 32;  // px, the height of a row of the list (style.css: .file-row)
  let visible = [];  // the entries that the filter lets through, in order

  // The entries in the order of their paths, folder by folder (a "/" before any other
  // character), without case first; sorted again when the list has changed, at most every
  // quarter second while files come.
  let sorted = [];
  let listVersion = 0;  // counts the changes of the list's entries
  let sortedVersion = -1;
  let sortedAt = 0;
  const sortKey = (entry) => entry.sortKey || (entry.sortKey = entry.path.toUpperCase().replace(/\//g, '\u0001'));
  function sortedEntries() {
    if (sortedVersion !== listVersion) {
      if (!page.isLoading() || performance.now() - sortedAt > 250 || sortedVersion < 0) {
        sorted = entries.slice().sort((a, b) => {
          const ka = sortKey(a);
          const kb = sortKey(b);
          if (ka !== kb) return ka < kb ? -1 : 1;
          return a.path < b.path ? -1 : a.path > b.path ? 1 : 0;
        });
        sortedVersion = listVersion;
        sortedAt = performance.now();
      }
    }
    return sorted;
  }
  // A change of the list's entries; Clear sorts them again at once, even while files come.
  const listChanged = () => { listVersion++; };
  function resetList() {
    listVersion++;
    sortedVersion = -1;
  }

  function refreshList() {
    const name = byId('filter-name').value.trim().toUpperCase();
    const word = byId('filter-outcome').value;
    visible = sortedEntries().filter((entry) => (name === '' || entry.path.toUpperCase().includes(name)) &&
      (word === '' || entry.word === word));
    const any = entries.length > 0;
    list.hidden = !any;
    byId('list-tools').hidden = !any;
    byId('search-all-form').hidden = !any;
    byId('list-buttons').hidden = !any;
    listSpace.style.height = visible.length * kRowHeight + 'px';
    drawRows();
  }

  function drawRows() {
    const first = Math.max(0, Math.floor(list.scrollTop / kRowHeight) - 5);
    const last = Math.min(visible.length, first + Math.ceil((list.clientHeight || 400) / kRowHeight) + 10);
    const rows = [];
    for (let i = first; i < last; i++) {
      const entry = visible[i];
      const row = document.createElement('div');
      row.className = 'file-row';
      row.id = 'row-' + i;
      row.setAttribute('role', 'option');
      row.setAttribute('aria-selected', String(entry === page.chosen));
      row.setAttribute('aria-setsize', String(visible.length));
      row.setAttribute('aria-posinset', String(i + 1));
      row.style.top = i * kRowHeight + 'px';
      row.dataset.index = String(i);
      row.dataset.word = entry.word;
      row.dataset.kind = entry.fileKind ? entry.fileKind.kind : '';
      // The folder gives way before the file's name when the row is short.
      const path = document.createElement('span');
      path.className = 'file-path';
      path.title = shownName(entry.path);
      const folder = document.createElement('span');
      folder.className = 'file-folder';
      // Written right to left, so that a folder too long for the row loses its start, not its
      // end; its text stays left to right inside.
      const folderText = document.createElement('bdi');
      folderText.dir = 'ltr';
      folderText.textContent = shownName(entry.folder);
      folder.append(folderText);
      const name = document.createElement('span');
      name.className = 'file-name';
      name.textContent = shownName(entry.name);
      path.append(folder, name);
      const word = document.createElement('span');
      word.className = 'file-word';
      word.textContent = entry.word;
      row.append(path, word);
      rows.push(row);
    }
    listSpace.replaceChildren(...rows);
    const at = visible.indexOf(page.chosen);
    if (at >= first && at < last) list.setAttribute('aria-activedescendant', 'row-' + at);
    else list.removeAttribute('aria-activedescendant');
  }

  // The status is said to a screen reader at most once a second: the visible line changes with
  // every slice; the live region takes its text once a second has passed since it last did, and
  // so always ends with the last one.
  const statusSaid = byId('status-said');
  let saidAt = -1000;
  let sayTimer = 0;
  new MutationObserver(() => {
    if (sayTimer !== 0) return;
    sayTimer = setTimeout(() => {
      sayTimer = 0;
      saidAt = performance.now();
      statusSaid.textContent = status.textContent;
    }, Math.max(0, 1000 - (performance.now() - saidAt)));
  }).observe(status, { childList: true, characterData: true, subtree: true });

  list.addEventListener('scroll', drawRows, { passive: true });
  list.addEventListener('click', (event) => {
    const row = event.target.closest('.file-row');
    if (row !== null) page.choose(visible[Number(row.dataset.index)]);
  });
  // Type-ahead: the letters typed within a second of each other go to the first file, from the
  // one chosen on, whose name starts with them.
  let typed = '';
  let typedAt = 0;
  function typeAhead(key) {
    const now = performance.now();
    typed = (now - typedAt > 1000 ? '' : typed) + key.toUpperCase();
    typedAt = now;
    const from = Math.max(0, visible.indexOf(page.chosen));
    for (let k = 0; k < visible.length; k++) {
      const entry = visible[(from + k) % visible.length];
      if (entry.name.toUpperCase().startsWith(typed)) return visible.indexOf(entry);
    }
    return -1;
  }
  list.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    let at = visible.indexOf(page.chosen);
    if (event.key.length === 1 && event.key !== ' ') {
      const found = typeAhead(event.key);
      event.preventDefault();
      if (found < 0) return;
      at = found;
    } else {
      const moves = { ArrowDown: 1, ArrowUp: -1, PageDown: 10, PageUp: -10 };
      if (event.key in moves) at = Math.max(0, Math.min(visible.length - 1, at + moves[event.key]));
      else if (event.key === 'Home') at = 0;
      else if (event.key === 'End') at = visible.length - 1;
      else if (event.key === 'Enter') at = Math.max(at, 0);
      else return;
      event.preventDefault();
    }
    if (at < 0 || at >= visible.length) return;
    const top = at * kRowHeight;
    if (top < list.scrollTop) list.scrollTop = top;
    if (top + kRowHeight > list.scrollTop + list.clientHeight) {
      list.scrollTop = top + kRowHeight - list.clientHeight;
    }
    page.choose(visible[at], { keepFocus: true });
  });
  byId('filter-name').addEventListener('input', refreshList);
  byId('filter-outcome').addEventListener('change', refreshList);


  // The next or previous file of the list (as filtered), by `step`.
  function chooseBeside(step) {
    if (visible.length === 0) return;
    const at = visible.indexOf(page.chosen);
    const next = at < 0 ? (step > 0 ? 0 : visible.length - 1) :
      Math.max(0, Math.min(visible.length - 1, at + step));
    if (visible[next] !== page.chosen) page.choose(visible[next], { keepFocus: true });
  }

  // The counts of the files by outcome and by kind, as tables in the overview; a count chooses
  // its files in the list's filter.
  function showOverview() {
    page.chosen = null;
    page.shown = null;
    drawRows();
    byId('listing-section').hidden = true;
    byId('found').hidden = true;
    const overview = byId('overview');
    overview.hidden = false;
    byId('overview-summary').textContent = status.textContent;
    const table = (caption, rows) => {
      const element = document.createElement('table');
      const title = document.createElement('caption');
      title.textContent = caption;
      element.append(title);
      for (const [name, count, what, filter] of rows) {
        const row = element.insertRow();
        const head = document.createElement('th');
        head.scope = 'row';
        if (filter) {
          const button = document.createElement('button');
          button.type = 'button';
          button.className = 'link';
          button.textContent = name;
          button.addEventListener('click', () => {
            byId('filter-name').value = filter.name || '';
            byId('filter-outcome').value = filter.word || '';
            refreshList();
            list.focus();
          });
          head.append(button);
        } else {
          head.textContent = name;
        }
        row.append(head);
        row.insertCell().textContent = count.toLocaleString('en');
        row.insertCell().textContent = what;
      }
      return element;
    };
    const byWord = new Map();
    const byKind = new Map();
    for (const entry of entries) {
      byWord.set(entry.word, (byWord.get(entry.word) || 0) + 1);
      const kind = entry.fileKind ? entry.fileKind.kind : 'not read';
      if (!byKind.has(kind)) byKind.set(kind, { count: 0, hint: entry.fileKind ? entry.fileKind.hint : '' });
      byKind.get(kind).count++;
    }
    byId('overview-tables').replaceChildren(
      table('By outcome', Array.from(byWord, ([word, count]) => [word, count, '', { word }])),
      table('By kind (the tool\'s words, as in its JSON report)', Array.from(byKind, ([kind, found]) =>
        [kind, found.count, found.hint, null])));
    if (location.hash !== '' && location.hash !== '#') {
      history.pushState(null, '', location.pathname + location.search);
    }
  }

  Object.assign(page, { sortedEntries, listChanged, resetList, refreshList, drawRows,
    chooseBeside, showOverview });
})(toktxtPage);
