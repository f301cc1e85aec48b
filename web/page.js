// The page: files dropped or chosen are read in the browser and converted by toktxt.convert,
// or, with "Tokenize" on, text files tokenized into programs by toktxt.tokenize; nothing is
// sent anywhere. The listing of the row chosen (for a tokenized text, the listing of the program
// made) is shown with its parts told apart (the spans of the library's annotation), its line
// numbers as anchors and its line-number references as links to them.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const fileInput = byId('file-input');
  const rows = byId('file-rows');
  const status = byId('status');
  const codePageChoice = byId('option-code-page');
  const listingView = byId('listing');
  const kDefaultCodePage = 437;
  const utf8 = new TextDecoder('utf-8');

  // One entry per file, in the order they came: {name, bytes, direction, result, references,
  // row, ...}. direction: 'listed' (a program made into its listing) or 'tokenized' (a text made
  // into a program). result: the conversion as the tool makes it, with the spans of its
  // listing, or the tokenization as the tool's /T makes it.
  const files = [];
  let shown = null;  // the entry whose listing is shown
  let shownText = '';  // its listing as text, LF line ends

  // The checked switches: each of the tool's page switches (toktxt.switches) is the checkbox
  // 'option-' and its name, made by addSwitches.
  function options(extra) {
    const chosen = {};
    for (const name of toktxt.switches) chosen[name] = byId('option-' + name).checked;
    return Object.assign(chosen, extra);
  }

  function selectedCodePage() {
    return Number(codePageChoice.value);
  }

  // The tool's /T with /P, /L and /U:nnn as the switches are set: the same switches mean
  // "write the protected form", "read as GW-BASIC reads typed text" and "the text is UTF-8 in
  // this code page".
  function tokenizeOptions(extra) {
    return Object.assign({
      protect: byId('option-decipher').checked,
      gwbasic: byId('option-gwbasic').checked,
      codePage: byId('option-utf8-text').checked ? selectedCodePage() : null,
    }, extra);
  }

  // A tokenized program begins with its kind byte, 0xFF or 0xFE (protected); no text does. With
  // "Tokenize" on, every other file is taken as a text listing.
  function isProgram(bytes) {
    return bytes.length > 0 && (bytes[0] === 0xFF || bytes[0] === 0xFE);
  }

  function directionOf(entry) {
    return byId('option-tokenize').checked && !isProgram(entry.bytes) ? 'tokenized' : 'listed';
  }

  // The program's file name that the tool derives from a text's name: up to the first dot of
  // the file name, then .BAS (GAME.ASC -> GAME.BAS), as the listing's name takes .ASC.
  function programName(name) {
    return toktxt.listingName(name).replace(/\.ASC$/, '.BAS');
  }

  function outputName(entry) {
    return entry.direction === 'tokenized' ? programName(entry.name) :
      toktxt.listingName(entry.name);
  }

  // Whether the row's run left a file to download: a listing, or a program.
  function hasOutput(entry) {
    return entry.direction === 'tokenized' ? entry.result.outcome === 'tokenized' :
      hasListing(entry.result);
  }

  // The report's lines, without the empty ones that only space them on the console.
  function outcomeWords(report) {
    return report.split('\r\n').filter((line) => line.trim() !== '').join('\n');
  }

  function hasListing(result) {
    return result.outcome === 'converted' || result.outcome === 'end-of-input';
  }

  // The text of each span of a listing, LF line ends, with its kind. A span holds whole
  // characters: a character map writes each program byte's character whole.
  function listingParts(result) {
    return result.spans.map((span) => ({
      kind: span.kind,
      text: utf8.decode(result.listing.subarray(span.offset, span.offset + span.length))
        .replace(/\r\n/g, '\n'),
    }));
  }

  // The program's line numbers, and how many of its line-number references name none of them.
  function lineReferences(parts) {
    const lines = new Set(parts.filter((part) => part.kind === 'line-number')
      .map((part) => Number(part.text)));
    const missing = parts.filter((part) => part.kind === 'line-reference' &&
      !lines.has(Number(part.text))).length;
    return { lines, missing };
  }

  // One plain sentence on a tokenization's outcome, the tool's own (toktxt.tokenize).
  function tokenizeExplanation(entry) {
    return entry.result.sentence;
  }

  // One plain sentence on an outcome, the tool's own (toktxt.convert); for a whole listing, with
  // the references to missing lines that the page finds in it.
  function explanation(result, references) {
    if (result.outcome !== 'converted' || references.missing === 0) return result.sentence;
    const missing = 'Some GOTO, GOSUB or THEN lines name a line that the program does not have ' +
      '(marked in the listing): GW-BASIC stops with "Undefined line number" only when it runs ' +
      'them.';
    return result.warnings === 0 ? missing : result.sentence + ' ' + missing;
  }

  // The bytes of the file that a row saves: the program made, or the listing file with the
  // download choices.
  function outputFileBytes(entry) {
    if (entry.direction === 'tokenized') return entry.result.program;
    let listing = entry.result.listing;
    if (byId('download-utf8').checked) {
      listing = toktxt.convert(entry.bytes, options({ name: entry.name, codePage: selectedCodePage() })).listing;
    }
    if (byId('line-end-lf').checked) {
      const lf = new Uint8Array(listing.length);
      let size = 0;
      for (let i = 0; i < listing.length; i++) {
        if (listing[i] === 0x0D && listing[i + 1] === 0x0A) continue;
        lf[size++] = listing[i];
      }
      listing = lf.slice(0, size);
    }
    return listing;
  }

  function saveFile(name, bytes, type) {
    const url = URL.createObjectURL(new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  // The bytes of the file around the refused byte, 16 a row, the refused one marked. The
  // positions count from 1, as the tool's report does.
  function showHexView(entry) {
    const view = byId('hex-view');
    view.textContent = '';
    const result = entry.result;
    view.hidden = result.outcome !== 'refused-token';
    if (view.hidden) return;
    const refused = result.position - 2;  // 0-based: the last byte taken
    const first = Math.max(0, Math.floor(refused / 16) * 16 - 16);
    const end = Math.min(entry.bytes.length, first + 48);
    const caption = document.createElement('p');
    caption.textContent = 'The bytes around position ' + (refused + 1) + ' (hexadecimal):';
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
          mark.title = 'The byte refused, at position ' + (at + 1);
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

  // The listing shown as its parts: plain text as text, every other part an element whose class
  // is its kind; line numbers are anchors (id line-N, the first line of a number), references
  // links to them or marked missing.
  function renderListing(parts) {
    const fragment = document.createDocumentFragment();
    const { lines } = lineReferences(parts);
    const anchored = new Set();
    for (const part of parts) {
      if (part.kind === 'text') {
        fragment.append(part.text);
        continue;
      }
      let element;
      if (part.kind === 'line-reference' && lines.has(Number(part.text))) {
        element = document.createElement('a');
        element.href = '#line-' + Number(part.text);
      } else {
        element = document.createElement('span');
        if (part.kind === 'line-reference') {
          element.classList.add('missing');
          element.title = 'This program has no line ' + part.text;
        } else if (part.kind === 'line-number' && !anchored.has(part.text)) {
          anchored.add(part.text);
          element.id = 'line-' + Number(part.text);
        }
      }
      element.classList.add(part.kind);
      element.textContent = part.text;
      fragment.append(element);
    }
    listingView.textContent = '';
    listingView.append(fragment);
  }

  // The listing shown for an entry: the program's own, or, for a text tokenized, the listing
  // of the program made as GW-BASIC lists it (/L, deciphered when it was written protected).
  function displayedListing(entry) {
    if (entry.direction === 'tokenized') {
      return toktxt.convert(entry.result.program, { decipher: true, gwbasic: true,
        codePage: selectedCodePage(), name: programName(entry.name), spans: true });
    }
    return toktxt.convert(entry.bytes,
      options({ name: entry.name, codePage: selectedCodePage(), spans: true }));
  }

  function showListing(entry) {
    if (shown !== null) shown.row.removeAttribute('aria-current');
    shown = entry;
    entry.row.setAttribute('aria-current', 'true');
    byId('listing-section').hidden = false;
    byId('listing-heading').textContent = entry.direction === 'tokenized' ?
      'Listing of ' + programName(entry.name) + ', tokenized from ' + entry.name :
      'Listing of ' + entry.name;
    byId('report').textContent = outcomeWords(entry.result.report);
    byId('explanation').textContent = entry.explanation;
    byId('copy-status').textContent = '';
    showHexView(entry);
    const display = entry.direction === 'tokenized' && entry.result.outcome !== 'tokenized' ?
      { outcome: 'stopped' } : displayedListing(entry);
    const listed = hasListing(display);
    byId('listing-tools').hidden = !listed;
    if (listed) {
      const parts = listingParts(display);
      shownText = parts.map((part) => part.text).join('');
      renderListing(parts);
    } else {
      shownText = '';
      listingView.textContent = '(no listing)';
    }
  }

  // Runs the entry's file the way the switches send it: listed, or tokenized.
  function convertEntry(entry) {
    entry.direction = directionOf(entry);
    if (entry.direction === 'tokenized') {
      entry.result = toktxt.tokenize(entry.bytes, tokenizeOptions({ name: entry.name }));
      entry.references = lineReferences(entry.result.outcome === 'tokenized' ?
        listingParts(displayedListing(entry)) : []);
      entry.explanation = tokenizeExplanation(entry);
      entry.directionCell.textContent = 'Tokenized: text into a program';
    } else {
      entry.result = toktxt.convert(entry.bytes, options({ name: entry.name, spans: true }));
      entry.references = lineReferences(listingParts(entry.result));
      entry.explanation = explanation(entry.result, entry.references);
      entry.directionCell.textContent = 'Listed: program into text';
    }
    entry.wordsCell.textContent = outcomeWords(entry.result.report);
    entry.explanationCell.textContent = entry.explanation;
    entry.missingCell.textContent = 'References to missing lines: ' + entry.references.missing;
    entry.missingCell.hidden = entry.references.missing === 0;
    entry.row.dataset.outcome = entry.result.outcome;
    entry.row.dataset.direction = entry.direction;
    entry.downloadButton.hidden = !hasOutput(entry);
    entry.downloadButton.textContent = 'Download ' + outputName(entry);
  }

  // A row per file. The row is one stop of the Tab key: Enter or a click shows its listing, the
  // arrow keys go to the row above or below.
  function addRow(entry) {
    const row = document.createElement('tr');
    row.tabIndex = 0;
    const nameCell = document.createElement('th');
    nameCell.scope = 'row';
    nameCell.className = 'file-name';
    nameCell.textContent = entry.name;
    const outcomeCell = document.createElement('td');
    outcomeCell.className = 'outcome';
    const directionCell = document.createElement('div');
    directionCell.className = 'direction';
    const wordsCell = document.createElement('div');
    wordsCell.className = 'tool-words';
    const explanationCell = document.createElement('div');
    explanationCell.className = 'explanation';
    const missingCell = document.createElement('div');
    missingCell.className = 'missing-references';
    outcomeCell.append(directionCell, wordsCell, explanationCell, missingCell);
    const downloadCell = document.createElement('td');
    const downloadButton = document.createElement('button');
    downloadButton.type = 'button';
    downloadButton.addEventListener('click', (event) => {
      event.stopPropagation();
      saveFile(outputName(entry), outputFileBytes(entry),
        entry.direction === 'tokenized' ? 'application/octet-stream' : 'text/plain');
    });
    downloadCell.appendChild(downloadButton);
    row.append(nameCell, outcomeCell, downloadCell);
    row.addEventListener('click', () => showListing(entry));
    row.addEventListener('keydown', (event) => {
      if (event.target !== row) return;
      if (event.key === 'Enter' || event.key === ' ') {
        event.preventDefault();
        showListing(entry);
      } else if (event.key === 'ArrowDown' && row.nextElementSibling) {
        event.preventDefault();
        row.nextElementSibling.focus();
      } else if (event.key === 'ArrowUp' && row.previousElementSibling) {
        event.preventDefault();
        row.previousElementSibling.focus();
      }
    });
    rows.appendChild(row);
    Object.assign(entry,
      { row, directionCell, wordsCell, explanationCell, missingCell, downloadButton });
  }

  function updateStatus() {
    const converted = files.filter((entry) => entry.result.outcome === 'converted').length;
    const tokenized = files.filter((entry) => entry.result.outcome === 'tokenized').length;
    status.textContent = files.length === 0 ? 'No files yet.' :
      files.length + (files.length === 1 ? ' file, ' : ' files, ') + converted + ' converted' +
      (tokenized > 0 ? ', ' + tokenized + ' tokenized.' : '.');
    byId('files').hidden = files.length === 0;
    byId('download-section').hidden = files.length === 0;
  }

  // Adds files given as {name, bytes}, and shows the first listing among them, else the first.
  function addEntries(added) {
    for (const entry of added) {
      addRow(entry);
      convertEntry(entry);
      files.push(entry);
    }
    updateStatus();
    const first = added.find(hasOutput) || added[0];
    if (first !== undefined) showListing(first);
  }

  async function addFiles(list) {
    await toktxt.ready;
    const added = [];
    for (const file of Array.from(list)) {
      added.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    }
    addEntries(added);
  }

  async function addSample() {
    await toktxt.ready;
    const binary = atob(kSampleProgram.base64);
    const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
    addEntries([{ name: kSampleProgram.name, bytes }]);
  }

  // A checkbox for each of the tool's page switches, in the tool's order, into the options: the
  // label its option word gives it, and what it does to text files, shown while "Tokenize" is on.
  function addSwitches() {
    const container = byId('option-switches');
    for (const name of toktxt.switches) {
      const words = toktxt.switchLabels[name];
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = 'option-' + name;
      box.addEventListener('change', reconvertAll);
      const label = document.createElement('label');
      label.htmlFor = box.id;
      label.textContent = words.label;
      if (words.tokenizing !== '') {
        const tokenizing = document.createElement('span');
        tokenizing.className = 'when-tokenizing';
        tokenizing.textContent = words.tokenizing;
        label.appendChild(tokenizing);
      }
      const row = document.createElement('div');
      row.append(box, ' ', label);
      container.appendChild(row);
    }
  }

  function reconvertAll() {
    document.body.classList.toggle('tokenizing', byId('option-tokenize').checked);
    for (const entry of files) convertEntry(entry);
    updateStatus();
    if (shown !== null) showListing(shown);
  }

  // The listing as shown, as plain text with LF line ends, onto the clipboard.
  async function copyListing() {
    const copyStatus = byId('copy-status');
    try {
      await navigator.clipboard.writeText(shownText);
      copyStatus.textContent = 'Listing copied.';
    } catch (error) {
      copyStatus.textContent = 'The browser did not allow copying: select the listing and copy it.';
    }
  }

  // A zip archive of the listings and programs, stored without compression.
  function zipArchive(members) {
    const crcTable = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let k = 0; k < 8; k++) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
      crcTable[n] = c >>> 0;
    }
    const crc32 = (bytes) => {
      let c = 0xFFFFFFFF;
      for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
      return (c ^ 0xFFFFFFFF) >>> 0;
    };
    const now = new Date();
    const dosTime = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const dosDate = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    const encoder = new TextEncoder();
    const parts = [];
    const directory = [];
    let offset = 0;
    // The fields shared by a member's local header (from the version needed) and its directory
    // entry: version 2.0, flag bit 11 (UTF-8 names), stored, time, date, CRC, sizes, name length.
    const commonFields = (view, at, name, data, crc) => {
      view.setUint16(at, 20, true);
      view.setUint16(at + 2, 0x0800, true);
      view.setUint16(at + 4, 0, true);
      view.setUint16(at + 6, dosTime, true);
      view.setUint16(at + 8, dosDate, true);
      view.setUint32(at + 10, crc, true);
      view.setUint32(at + 14, data.length, true);
      view.setUint32(at + 18, data.length, true);
      view.setUint16(at + 22, name.length, true);
    };
    for (const member of members) {
      const name = encoder.encode(member.name);
      const crc = crc32(member.data);
      const local = new Uint8Array(30 + name.length);
      const localView = new DataView(local.buffer);
      localView.setUint32(0, 0x04034B50, true);
      commonFields(localView, 4, name, member.data, crc);
      local.set(name, 30);
      const entry = new Uint8Array(46 + name.length);
      const entryView = new DataView(entry.buffer);
      entryView.setUint32(0, 0x02014B50, true);
      entryView.setUint16(4, 20, true);  // made by: version 2.0
      commonFields(entryView, 6, name, member.data, crc);
      entryView.setUint32(42, offset, true);
      entry.set(name, 46);
      parts.push(local, member.data);
      directory.push(entry);
      offset += local.length + member.data.length;
    }
    const directorySize = directory.reduce((sum, entry) => sum + entry.length, 0);
    const end = new Uint8Array(22);
    const endView = new DataView(end.buffer);
    endView.setUint32(0, 0x06054B50, true);
    endView.setUint16(8, members.length, true);
    endView.setUint16(10, members.length, true);
    endView.setUint32(12, directorySize, true);
    endView.setUint32(16, offset, true);
    return new Blob([...parts, ...directory, end], { type: 'application/zip' });
  }

  function downloadAll() {
    const used = new Set();
    const members = [];
    for (const entry of files) {
      if (!hasOutput(entry)) continue;
      // Two files of one name from different folders: the second output gets a number.
      const wanted = outputName(entry);
      let name = wanted;
      for (let n = 2; used.has(name.toUpperCase()); n++) {
        name = wanted.replace(/(\.(ASC|BAS))$/, '-' + n + '$1');
      }
      used.add(name.toUpperCase());
      members.push({ name, data: outputFileBytes(entry) });
    }
    if (members.length === 0) {
      status.textContent = 'No listings or programs to download.';
      return;
    }
    saveFile('listings.zip', zipArchive(members), 'application/zip');
  }

  function clearAll() {
    files.length = 0;
    shown = null;
    rows.textContent = '';
    byId('listing-section').hidden = true;
    updateStatus();
    fileInput.value = '';
  }

  // Dropped files are taken anywhere on the page; the browser would otherwise open them.
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', (event) => {
    if (event.relatedTarget === null) document.body.classList.remove('dragging');
  });
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer && event.dataTransfer.files.length > 0) addFiles(event.dataTransfer.files);
  });
  fileInput.addEventListener('change', () => addFiles(fileInput.files));
  byId('try-sample').addEventListener('click', addSample);
  // The listing switches (toktxt.switches) are made once the module is ready; these two belong
  // to the page.
  for (const id of ['option-tokenize', 'option-utf8-text']) {
    byId(id).addEventListener('change', reconvertAll);
  }
  // The code page shows the listings; with UTF-8 texts it also reads the texts tokenized.
  codePageChoice.addEventListener('change', () => {
    if (files.some((entry) => entry.direction === 'tokenized')) reconvertAll();
    else if (shown !== null) showListing(shown);
  });
  byId('copy-listing').addEventListener('click', copyListing);
  byId('download-all').addEventListener('click', downloadAll);
  byId('clear').addEventListener('click', clearAll);

  toktxt.ready.then(() => {
    addSwitches();
    for (const page of toktxt.codePages) {
      const choice = document.createElement('option');
      choice.value = String(page);
      choice.textContent = String(page);
      choice.selected = page === kDefaultCodePage;
      codePageChoice.appendChild(choice);
    }
    status.textContent = 'Ready: no files yet.';
  }, (error) => {
    status.textContent = 'The converter could not be loaded: ' + error;
  });
})();
