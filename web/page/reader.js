// The page's reader (after list.js): the listing of the file chosen, its parts told apart (the
// spans of the library's annotation): line numbers, keywords, references linked to their lines
// or marked missing, the strings of CHAIN, RUN, MERGE and LOAD linked to the file they name; drawn
// a part at a time, the first lines at once; above it the page's sentence and the tool's words on
// the file, the bytes around a refused one, and the heading with the file's folders.
(function (page) {
  'use strict';

  const { byId, utf8, entries, selectedCodePage, listOptions, textOptions, process, hasListing,
    hasOutput, isTokenizedText, shownName, explanation, outcomeWords } = page;
  const listingView = byId('listing');

  // The HTML of a listing drawn at once, and in each task after: lines of many parts take long to
  // lay out, so what a task draws is measured in HTML.
  const kFirstHtml = 24000;
  const kMoreHtml = 48000;
  const kEscapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };

  // The text of each span of a listing, LF line ends, with its kind.
  // The listing is decoded once; a span of bytes is then a slice of the text, found through
  // where each byte's character starts (UTF-8 lead bytes; a character past U+FFFF takes two
  // places of a JavaScript string).
  function listingParts(result) {
    const bytes = result.listing;
    const text = utf8.decode(bytes);
    const at = new Uint32Array(bytes.length + 1);
    let place = 0;
    for (let i = 0; i < bytes.length; i++) {
      at[i] = place;
      const byte = bytes[i];
      if ((byte & 0xC0) !== 0x80) place += byte >= 0xF0 ? 2 : 1;
    }
    at[bytes.length] = place;
    return result.spans.map((span) => ({
      kind: span.kind,
      text: text.slice(at[span.offset], at[span.offset + span.length]).replace(/\r\n/g, '\n'),
    }));
  }

  // The listing the reader shows for an entry: the program's own in the code page chosen, or,
  // for a text tokenized, the listing of the program made as GW-BASIC lists it.
  function displayed(entry, withoutSpans) {
    if (entry.kind === 'text') {
      if (entry.word === 'Text') {
        const listing = toktxt.textListing(entry.bytes, textOptions(entry, {})).listing;
        return { listing, spans: [{ offset: 0, length: listing.length, kind: 'text' }] };
      }
      return toktxt.convert(entry.result.program, { decipher: true, gwbasic: true,
        codePage: selectedCodePage(), name: entry.output, spans: !withoutSpans });
    }
    if (entry.kind !== 'program') return null;
    const result = toktxt.convert(entry.bytes,
      listOptions(entry, { codePage: selectedCodePage(), spans: !withoutSpans }));
    return hasListing(result) ? result : null;
  }

  // The listing as lines of elements: each line a span .line (data-line its line number), its
  // parts inside: plain text as text, every other part an element whose class is its kind; line
  // numbers are anchors, references links to them or marked missing. The parts are first cut
  // into lines; the first lines are drawn at once, the rest in the tasks that follow
  // (finishListing draws them all when they are wanted before). What the reader needs besides,
  // the lines that jump to each line and the variables, is found when first asked for.
  function renderListing(parts) {
    const numbers = new Set();
    for (const part of parts) {
      if (part.kind === 'line-number') numbers.add(Number(part.text));
    }
    const pieces = [];  // the parts with line ends, a text part cut where it ends a line
    const starts = [];  // where each line's pieces start
    const lineNumbers = [];  // each line's number, or null
    let lineOpen = false;
    let missing = 0;
    for (const part of parts) {
      const texts = part.kind === 'text' ? part.text.split('\n') : [part.text];
      texts.forEach((text, i) => {
        if (i > 0) {
          if (!lineOpen) {
            starts.push(pieces.length);
            lineNumbers.push(null);
          }
          pieces.push({ kind: 'text', text: '\n' });
          lineOpen = false;
        }
        if (text === '') return;
        if (!lineOpen) {
          starts.push(pieces.length);
          lineNumbers.push(null);
          lineOpen = true;
        }
        pieces.push({ kind: part.kind, text });
        const last = lineNumbers.length - 1;
        if (part.kind === 'line-number' && lineNumbers[last] === null) lineNumbers[last] = Number(text);
        if (part.kind === 'line-reference' && !numbers.has(Number(text))) missing++;
      });
    }
    starts.push(pieces.length);
    const lineOf = new Map();  // line number -> index of its first line
    lineNumbers.forEach((lineNumber, i) => {
      if (lineNumber !== null && !lineOf.has(lineNumber)) lineOf.set(lineNumber, i);
    });
    const listing = { pieces, starts, lineNumbers, numbers, lineOf, missing, drawn: 0,
      count: lineNumbers.length, lineElements: null, found: null };
    listingView.textContent = '';
    const longest = Math.max(0, ...Array.from(numbers, (number) => String(number).length));
    listingView.style.setProperty('--gutter', longest === 0 ? '0' : (longest + 1) + 'ch');
    return listing;
  }

  const escape = (text) => text.replace(/[&<>"]/g, (c) => kEscapes[c]);

  // The keywords whose string names a program file, and the file of the list it names: a DOS
  // name (its drive and folders left out, .BAS when it has no extension) in any case, in the
  // folder of the file shown, else anywhere in the list; null when none is loaded.
  const kLoads = /^(CHAIN|RUN|MERGE|LOAD)$/i;
  function namedFile(literal) {
    let name = literal.replace(/^"|"$/g, '').trim().replace(/^[A-Za-z]:/, '');
    name = name.slice(Math.max(name.lastIndexOf('\\'), name.lastIndexOf('/')) + 1).toUpperCase();
    if (name === '') return null;
    if (!name.includes('.')) name += '.BAS';
    const folder = page.chosen === null ? '' : page.chosen.folder.toUpperCase();
    let elsewhere = null;
    for (const entry of entries) {
      if (entry === page.chosen || entry.name.toUpperCase() !== name) continue;
      if (entry.folder.toUpperCase() === folder) return entry;
      if (elsewhere === null) elsewhere = entry;
    }
    return elsewhere;
  }

  // The HTML of line `index` of a listing.
  // A line is its gutter (the line number and the blank after it, right-aligned in a column as
  // wide as the longest number) and its code, so that code starts in one column and a wrapped
  // line goes on under its code.
  function lineHtml(listing, index) {
    const html = [];
    let at = listing.starts[index];
    const end = listing.starts[index + 1];
    let gutter = '';
    if (at < end && listing.pieces[at].kind === 'line-number') {
      gutter = '<span class="line-number">' + escape(listing.pieces[at].text) + '</span>';
      at++;
      const next = listing.pieces[at];
      if (at < end && next.kind === 'text' && next.text.startsWith(' ') && next.text !== ' \n') {
        gutter += ' ';
        html.push(escape(next.text.slice(1)));
        at++;
      }
    }
    let loads = false;  // behind CHAIN, RUN, MERGE or LOAD: a string names a program
    for (; at < end; at++) {
      const piece = listing.pieces[at];
      const text = escape(piece.text);
      const file = loads && piece.kind === 'string' ? namedFile(piece.text) : null;
      loads = piece.kind === 'keyword' ? kLoads.test(piece.text) :
        loads && piece.kind === 'text' && piece.text.trim() === '';
      if (file !== null) {
        html.push('<a href="#" tabindex="-1" class="file-link string" aria-label="Open ' +
          escape(shownName(file.path)) + '" data-file="' + escape(file.path) + '">' + text + '</a>');
      } else if (piece.kind === 'text') {
        html.push(text);
      } else if (piece.kind === 'line-reference' && listing.numbers.has(Number(piece.text))) {
        html.push('<a href="#" tabindex="-1" class="line-reference" aria-label="Go to line ' +
          Number(piece.text) + '" data-target="' + Number(piece.text) + '">' + text + '</a>');
      } else if (piece.kind === 'line-reference') {
        html.push('<span class="missing line-reference" title="This program has no line ' +
          text + '">' + text + '</span>');
      } else {
        html.push('<span class="' + piece.kind + '">' + text + '</span>');
      }
    }
    const number = listing.lineNumbers[index];
    return '<span class="line"' + (number === null ? '' : ' data-line="' + number + '"') + '>' +
      '<span class="gutter">' + gutter + '</span><span class="code">' + html.join('') +
      '</span></span>';
  }

  // Draws the next lines of a listing shown, about `size` characters of HTML (all of them when
  // `size` is Infinity); what is left follows in a task of its own.
  function drawMore(listing, size) {
    if (page.shown !== listing) return;
    const html = [];
    let used = 0;
    while (listing.drawn < listing.count && used < size) {
      html.push(lineHtml(listing, listing.drawn++));
      used += html[html.length - 1].length;
    }
    if (html.length > 0) listingView.insertAdjacentHTML('beforeend', html.join(''));
    if (listing.drawn < listing.count) {
      setTimeout(() => drawMore(listing, kMoreHtml), 0);
    } else {
      listingView.setAttribute('data-complete', '');
    }
  }

  // The listing shown with every line drawn, and its line elements.
  function finishListing() {
    if (page.shown.lineElements === null || page.shown.lineElements.length < page.shown.count) {
      drawMore(page.shown, Infinity);
      page.shown.lineElements = Array.from(listingView.children);
    }
    return page.shown.lineElements;
  }

  // What the listing shown says of its lines, found the first time it is asked for: the lines
  // that name each line (jumpsTo: line number -> the line numbers), and the variables (name ->
  // the line numbers that use them).
  function listingFacts() {
    if (page.shown.found !== null) return page.shown.found;
    const jumpsTo = new Map();
    const variables = new Map();
    const addUse = (map, key, user) => {
      if (!map.has(key)) map.set(key, []);
      const users = map.get(key);
      if (users[users.length - 1] !== user) users.push(user);
    };
    for (let index = 0; index < page.shown.count; index++) {
      const number = page.shown.lineNumbers[index];
      if (number === null) continue;
      for (let at = page.shown.starts[index]; at < page.shown.starts[index + 1]; at++) {
        const piece = page.shown.pieces[at];
        if (piece.kind === 'line-reference' && page.shown.numbers.has(Number(piece.text))) {
          addUse(jumpsTo, Number(piece.text), number);
        } else if (piece.kind === 'text') {
          for (const found of piece.text.matchAll(/[A-Za-z][A-Za-z0-9.]*[%!#$]?(\s*\()?/g)) {
            const name = found[0].replace(/\s*\($/, '').toUpperCase() + (found[1] ? '()' : '');
            addUse(variables, name, number);
          }
        }
      }
    }
    page.shown.found = { jumpsTo, variables };
    return page.shown.found;
  }

  // The bytes of the file around the refused byte, 16 a row, the refused one marked. The
  // positions count from 1, as the tool's report does.
  function showHexView(entry) {
    const view = byId('hex-view');
    view.textContent = '';
    const result = entry.result;
    view.hidden = result === null || result.outcome !== 'refused-token';
    if (view.hidden) return;
    const refused = result.position - 2;  // 0-based: the last byte taken
    const first = Math.max(0, Math.floor(refused / 16) * 16 - 16);
    const end = Math.min(entry.bytes.length, first + 48);
    const caption = document.createElement('p');
    caption.textContent = 'The bytes around byte ' + (refused + 1) + ' (the tool\'s position ' +
      result.position + '), in hexadecimal, each row numbered by its first byte:';
    const table = document.createElement('pre');
    table.className = 'hex';
    for (let row = first; row < end; row += 16) {
      table.append(String(row + 1).padStart(6, ' ') + ' ');
      for (let at = row; at < Math.min(end, row + 16); at++) {
        const text = entry.bytes[at].toString(16).toUpperCase().padStart(2, '0');
        table.append(' ');
        if (at === refused) {
          const mark = document.createElement('mark');
          mark.className = 'refused';
          mark.title = 'Byte ' + (at + 1) + ', refused (the tool\'s position ' + result.position + ')';
          mark.textContent = text;
          table.append(mark);
        } else {
          table.append(text);
        }
      }
      table.append('\n');
    }
    view.append(caption, table);
  }

  function showMessage(entry) {
    const said = explanation(entry);
    const paragraph = byId('explanation');
    paragraph.replaceChildren(shownName(said.text));
    if (said.repair) {
      const button = document.createElement('button');
      button.type = 'button';
      button.id = 'repair';
      button.textContent = 'Repair';
      button.addEventListener('click', () => repair(entry));
      paragraph.append(' ', button);
    }
    const words = entry.result === null ? '' :
      outcomeWords(entry.result.report).split('\n').map(shownName).join('\n');
    byId('report').textContent = words;
    // The tool's words come after the page's own, named as the tool's: a failure line of
    // GW-BASIC's ("Illegal function call in module TOKTXT") is what the tool prints, no crash.
    const failed = entry.result !== null &&
      ['empty', 'end-of-input', 'too-long'].includes(entry.result.outcome);
    byId('report-label').textContent = words === '' ? '' : failed ?
      'The command-line tool TOKTXT stops on it with GW-BASIC\'s error message:' :
      'The command-line tool TOKTXT prints:';
    byId('message').dataset.word = entry.word;
  }

  function repair(entry) {
    entry.repaired = true;
    process(entry);
    if (!hasOutput(entry)) entry.output = '';
    page.refreshList();
    page.updateStatus();
    choose(entry, { line: null });
  }

  // The heading: the file's folders, each a button that shows the folder's files in the list, and
  // its name (with the program's name before it for a text tokenized).
  function showHeading(entry) {
    const heading = byId('listing-heading');
    heading.textContent = '';
    if (isTokenizedText(entry) && entry.output !== '') {
      heading.append(shownName(entry.output) + ', tokenized from ');
    }
    const parts = entry.path.split('/');
    parts.forEach((part, i) => {
      if (i === parts.length - 1) {
        const name = document.createElement('span');
        name.className = 'heading-name';
        name.textContent = shownName(part);
        heading.append(name);
        return;
      }
      const folder = document.createElement('button');
      folder.type = 'button';
      folder.className = 'link crumb';
      folder.textContent = shownName(part);
      folder.title = 'Show the files of ' + shownName(parts.slice(0, i + 1).join('/'));
      folder.addEventListener('click', () => {
        byId('filter-name').value = parts.slice(0, i + 1).join('/') + '/';
        byId('filter-outcome').value = '';
        page.refreshList();
      });
      heading.append(folder, '/');
    });
  }

  // Shows an entry in the reader: at its top, or at line `line` (a line number).
  function choose(entry, how) {
    how = how || {};
    if (entry === undefined) return;
    page.chosen = entry;
    page.drawRows();
    byId('overview').hidden = true;
    byId('found').hidden = true;
    byId('listing-section').hidden = false;
    showHeading(entry);
    showMessage(entry);
    showHexView(entry);
    byId('copy-status').textContent = '';
    byId('goto-status').textContent = '';
    const display = displayed(entry);
    const tools = byId('reader-tools');
    tools.hidden = display === null;
    byId('download-one').textContent = entry.output ? 'Download ' + shownName(entry.output) :
      'Download';
    byId('download-one').hidden = !hasOutput(entry);
    if (display !== null) {
      const parts = listingParts(display);
      listingView.removeAttribute('data-complete');
      page.shown = renderListing(parts);
      drawMore(page.shown, kFirstHtml);
      page.shown.text = parts.map((part) => part.text).join('');
      entry.missing = page.shown.missing;
      if (page.shown.missing > 0 && entry.kind === 'program') showMessage(entry);
    } else {
      page.shown = null;
      listingView.textContent = '(no listing)';
    }
    byId('variables').textContent = '';
    byId('line-info').textContent = '';
    // The variables are listed when their panel opens.
    if (page.shown !== null && byId('variables-panel').open) page.showVariables();
    page.searchAnew();
    listingView.scrollTop = 0;
    listingView.scrollLeft = 0;
    page.clearCurrentLine();
    if (how.line !== undefined && how.line !== null) page.goToLine(how.line, { record: false });
    if (how.record !== false) page.record(entry, how.line === undefined ? null : how.line, !!how.replace);
    if (!how.keepFocus && window.matchMedia('(max-width: 63.99rem)').matches) {
      byId('listing-section').scrollIntoView({ block: 'start' });
    }
  }

  Object.assign(page, { displayed, finishListing, listingFacts, choose });
})(toktxtPage);
