// The page: files, folders and ZIP files dropped or chosen are read in the browser and each
// program in them is converted by toktxt.convert as the tool converts it (protected ones
// deciphered), each text listing tokenized by toktxt.tokenize and shown as the program made;
// nothing is sent anywhere. The files are taken in slices of a few milliseconds, so that the
// page answers while thousands come; the list draws only the rows in sight. The listing of the
// file chosen is shown with its parts told apart (the spans of the library's annotation): line
// numbers, keywords, references linked to their lines or marked missing.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const status = byId('status');
  const progress = byId('progress');
  const list = byId('file-list');
  const listSpace = byId('file-list-space');
  const codePageChoice = byId('option-code-page');
  const listingView = byId('listing');
  const kDefaultCodePage = 437;
  const kRowHeight = 32;  // px, the height of a row of the list (style.css: .file-row)
  const kSlice = 12;  // ms of work before the page gives the browser its turn
  // The HTML of a listing drawn at once, and in each task after: lines of many parts take long to
  // lay out, so what a task draws is measured in HTML.
  const kFirstHtml = 24000;
  const kMoreHtml = 48000;
  const kEscapes = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
  const utf8 = new TextDecoder('utf-8');
  const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

  // One entry per file: {path, name, folder, bytes, word, kind, result, ...}, kind 'program' (a
  // tokenized program, listed), 'text' (a text listing, tokenized) or 'other'; word what became
  // of it, in one word: Listed, Tokenized, Deciphered, Repaired, Damaged, Not a program.
  const entries = [];
  const byPath = new Map();  // entry.path -> the entry: paths are told apart exactly
  const upperPaths = new Set();  // every path in upper case: no output takes one of them
  let visible = [];  // the entries that the filter lets through, in order
  let chosen = null;  // the entry shown in the reader
  let shown = null;  // what the reader shows of it: {text, lines, numbers, ...}

  // Work waiting: {path, file}, {path, entry} (a file of a dropped folder, its File asked for
  // when it is read) or {path, bytes}, and whether it was chosen itself or found in a folder or a
  // ZIP.
  const queue = [];
  const notices = new Set();  // sentences on what could not be taken, shown with the counts
  let working = false;
  // Counts the times the list was cleared: work of an earlier list stops where it stands.
  let generation = 0;
  let walking = 0;  // dropped folders still being walked
  let done = 0;
  let loadStart = 0;

  const pause = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });

  // The tool's switches that the page offers as options: /F and /L. Protected programs are
  // always deciphered for reading (/P); "Protect" asks for the protected form of a text's program.
  const kOfferedSwitches = ['fix', 'gwbasic'];
  function switchOn(name) {
    const box = byId('option-' + name);
    return box !== null && box.checked;
  }
  function selectedCodePage() {
    return Number(codePageChoice.value) || kDefaultCodePage;
  }
  function listOptions(entry, extra) {
    return Object.assign({ name: entry.name, decipher: true, gwbasic: switchOn('gwbasic'),
      fix: switchOn('fix') || entry.repaired === true }, extra);
  }

  // ---- What a file is, and what became of it.

  const startsWith = (bytes, ...values) => values.every((value, i) => bytes[i] === value);

  // The warnings of the tool's report (toktxt.convert's warnings bits).
  const kCorruptWarning = 1;
  const kFixAdvice = 4;
  // Whether a conversion shows the damage of a text transfer, which the repair (/F) undoes.
  function damaged(result) {
    return result.damaged || (result.warnings & (kCorruptWarning | kFixAdvice)) !== 0;
  }

  // Whether a text's bytes are UTF-8: then read as characters of the code page chosen (/U), else
  // as DOS bytes, as GW-BASIC saves a text.
  function isUtf8(bytes) {
    try {
      strictUtf8.decode(bytes);
      return true;
    } catch (error) {
      return false;
    }
  }

  function tokenizeOptions(entry) {
    return { name: entry.name, protect: byId('option-protect').checked,
      gwbasic: switchOn('gwbasic'),
      codePage: isUtf8(entry.bytes) ? selectedCodePage() : null };
  }

  // Converts or tokenizes an entry as its bytes say (the library's kinds: toktxt.kind), and sets
  // its word. A file that was not read keeps what it has.
  function process(entry) {
    if (entry.kind === 'unread') return;
    const bytes = entry.bytes;
    entry.note = null;
    entry.result = null;
    entry.searchText = undefined;
    entry.fileKind = toktxt.kind(bytes);
    // Each call is given the output's name that the page gives, so that the tool's words name it.
    if (entry.fileKind.kind !== 'text') {
      entry.kind = 'program';
      entry.output = outputName(entry);
      const result = toktxt.convert(bytes, listOptions(entry, { output: entry.output }));
      entry.result = result;
      if (result.outcome === 'not-tokenized') {
        // No program (a JPEG photo, a BSAVE image, data of another kind): the library's sentence
        // tells what its bytes show, the tool's words stay shown.
        entry.kind = 'other';
        entry.note = result.sentence;
        entry.word = 'Not a program';
      } else if (result.outcome === 'converted' && result.droppedReturns > 0) {
        entry.word = 'Repaired';
      } else if (result.outcome === 'converted' && !damaged(result)) {
        entry.word = bytes[0] === 0xFE ? 'Deciphered' : 'Listed';
      } else if (result.outcome === 'empty' || result.outcome === 'too-long') {
        entry.word = 'Not a program';
      } else {
        entry.word = 'Damaged';
      }
      return;
    }
    entry.kind = 'text';
    entry.word = 'Tokenized';
    entry.output = outputName(entry);
    const options = Object.assign(tokenizeOptions(entry), { output: entry.output });
    let result = toktxt.tokenize(bytes, options);
    let asBytesResult = null;
    if (result.outcome !== 'tokenized' && options.codePage !== null) {
      // Bytes of DOS characters may read as UTF-8 by chance: taken as they are, they may make
      // the program.
      asBytesResult = toktxt.tokenize(bytes, Object.assign({}, options, { codePage: null }));
      if (asBytesResult.outcome === 'tokenized') result = asBytesResult;
    }
    entry.result = result;
    entry.tokenizing = result === asBytesResult ? Object.assign({}, options, { codePage: null }) : options;
    if (result.outcome === 'tokenized') {
      entry.word = 'Tokenized';
      entry.textListing = null;
    } else {
      // A text that is no program listing (another BASIC's source, notes): shown and saved as
      // the tool copies a text found beside the programs into the -d folder.
      entry.word = 'Text';
      entry.output = outputName(entry);
      entry.textListing = toktxt.textListing(bytes, textOptions(entry, { output: entry.output }));
    }
  }

  // The options of a text's listing: in the code page chosen unless its bytes are UTF-8.
  function textOptions(entry, extra) {
    return Object.assign({ name: entry.name,
      codePage: isUtf8(entry.bytes) ? null : selectedCodePage() }, extra);
  }

  function hasListing(result) {
    return result.outcome === 'converted' || result.outcome === 'end-of-input';
  }

  // Whether the entry leaves a file to download: a listing, a text's listing, or a program.
  function hasOutput(entry) {
    if (entry.kind === 'program') return hasListing(entry.result);
    return entry.kind === 'text';
  }
  const isTokenizedText = (entry) => entry.kind === 'text' && entry.word === 'Tokenized';

  // The output's name, in the entry's folder: the listing's name the tool derives (GAME.BAS ->
  // GAME.ASC), or the program's (GAME.ASC -> GAME.BAS); never the name of a file of the list in
  // that folder, its own input's among them, nor of another output (`taken`, upper case paths).
  function outputName(entry, taken) {
    let wanted = toktxt.listingName(entry.name);
    if (isTokenizedText(entry)) wanted = wanted.replace(/\.ASC$/, '.BAS');
    const used = (name) => {
      const path = (entry.folder + name).toUpperCase();
      return path === entry.path.toUpperCase() || upperPaths.has(path) ||
        (taken !== undefined && taken.has(path));
    };
    let name = wanted;
    for (let n = 2; used(name); n++) name = wanted.replace(/(\.[A-Z]+)?$/, '-' + n + '$1');
    if (taken !== undefined) taken.add((entry.folder + name).toUpperCase());
    return name;
  }

  // The bytes of the entry's output file: the program made, or the listing with the options of
  // saving.
  function outputBytes(entry) {
    if (isTokenizedText(entry)) return entry.result.program;
    const utf8Asked = byId('download-utf8').checked;
    let listing;
    if (entry.kind === 'text') {
      listing = toktxt.textListing(entry.bytes, textOptions(entry, utf8Asked ? {} :
        { codePage: null })).listing;
    } else {
      listing = utf8Asked ? toktxt.convert(entry.bytes,
        listOptions(entry, { codePage: selectedCodePage() })).listing : entry.result.listing;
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

  // ---- Names.

  // The bidirectional controls, which turn the text around them.
  const kBidiControls = /[\u061C\u200E\u200F\u202A-\u202E\u2066-\u2069]/g;
  const kControls = /[\u0000-\u001F\u007F]/g;

  // A name as the page shows it: control characters and bidirectional controls as their code
  // (⟨U+0009⟩ for a tab, ⟨U+202E⟩), so that a name shows every character it has and none of them
  // turns the text around it; blanks are kept by the style (white-space: pre).
  const codeOf = (c) => '⟨U+' + c.charCodeAt(0).toString(16).toUpperCase().padStart(4, '0') + '⟩';
  function shownName(text) {
    return text.replace(kControls, codeOf).replace(kBidiControls, codeOf);
  }

  // A path as the name to save a file under (in "Download all", or alone): its parts split at
  // "/" and "\", without empty parts, "." and "..", a drive letter ("C:") and a leading "/", with
  // control and bidirectional characters as "_", so that no file saved lands outside the folder
  // it is unpacked into, nor shows a name other than its own. Never empty.
  function safePath(path) {
    const parts = path.split(/[/\\]+/).map((part) => part.replace(/^[A-Za-z]:/, '')
      .replace(kControls, '_').replace(kBidiControls, '_'));
    const kept = parts.filter((part) => part !== '' && !/^\.+$/.test(part));
    return kept.length === 0 ? '_' : kept.join('/');
  }

  // ---- Sentences.

  // The plain sentence on an entry's outcome, and whether it offers the repair: the tool's own
  // (front/'s, through toktxt.convert and toktxt.tokenize), with what the page adds of its own.
  function explanation(entry) {
    if (entry.kind === 'other' || entry.kind === 'unread') return { text: entry.note };
    const result = entry.result;
    if (entry.kind === 'text') {
      if (entry.word === 'Text') {
        // Why it is no program, then what the tool makes of such a text.
        return { text: result.sentence + ' ' + entry.textListing.sentence };
      }
      return { text: result.sentence };
    }
    if (entry.word === 'Damaged') return { text: result.sentence, repair: damaged(result) };
    if (result.outcome !== 'converted') return { text: result.sentence };
    const sentences = [];
    if (entry.word === 'Repaired') {
      sentences.push('Repaired: the ' + result.droppedReturns + ' CR bytes that a text ' +
        'transfer put before LF bytes were taken out (/F) before listing.');
    } else if (entry.word === 'Deciphered') {
      sentences.push('A protected program (SAVE "NAME",P), deciphered for reading (/P).');
    }
    sentences.push(result.sentence);
    if (entry.missing > 0) {
      sentences.push('Some lines name a line that the program does not have (marked in the ' +
        'listing): GW-BASIC stops with "Undefined line number" only when it runs them.');
    }
    return { text: sentences.join(' ') };
  }

  // The report's lines, without the empty ones that only space them on the console.
  function outcomeWords(report) {
    return report.split('\r\n').filter((line) => line.trim() !== '').join('\n');
  }

  // ---- Taking files in.

  function enqueue(items) {
    for (const item of items) queue.push(item);
    if (!working && (items.length > 0 || walking === 0)) work();
    updateStatus();
  }

  // The files of a drop, its folders walked. The entries must be taken while the event lasts.
  function takeDrop(transfer) {
    const items = [];
    const walks = [];
    for (const item of Array.from(transfer.items || [])) {
      if (item.kind !== 'file') continue;
      const entry = typeof item.webkitGetAsEntry === 'function' ? item.webkitGetAsEntry() : null;
      if (entry !== null && entry.isDirectory) {
        walks.push(walkFolder(entry, entry.name + '/'));
        continue;
      }
      const file = item.getAsFile();
      if (file !== null) items.push({ path: file.name, file, chosen: true });
    }
    if (items.length === 0 && walks.length === 0) {
      for (const file of Array.from(transfer.files || [])) {
        items.push({ path: file.name, file, chosen: true });
      }
    }
    walking += walks.length;
    enqueue(items);
    const mine = generation;
    for (const walk of walks) {
      walk.then(() => {
        if (mine !== generation) return;  // the list was cleared meanwhile
        walking--;
        enqueue([]);
      });
    }
  }

  // Every file of a dropped folder, at any depth, with its path, into the queue as it is found;
  // the folders below are walked side by side. A file's File object is asked for when its turn
  // to be read comes (readFile): the browser makes each one on the page's thread, about a
  // quarter of a millisecond a file, which for thousands of files would hold the walk up.
  async function walkFolder(folder, prefix) {
    const mine = generation;
    const reader = folder.createReader();
    const below = [];
    for (;;) {
      const batch = await new Promise((resolve) => reader.readEntries(resolve, () => {
        // Chromium reads no dropped folder in a page opened from a file (file://).
        notices.add('The folder ' + shownName(prefix.slice(0, -1)) + ' could not be read here: choose it ' +
          'with "Choose a folder…" instead.');
        resolve([]);
      }));
      if (batch.length === 0 || mine !== generation) break;
      const files = [];
      for (const entry of batch) {
        if (entry.isDirectory) below.push(walkFolder(entry, prefix + entry.name + '/'));
        else files.push({ path: prefix + entry.name, entry, chosen: false });
      }
      enqueue(files);
    }
    await Promise.all(below);
  }

  function takeChosen(fileList, fromFolder) {
    const items = [];
    for (const file of Array.from(fileList)) {
      const path = fromFolder && file.webkitRelativePath ? file.webkitRelativePath : file.name;
      items.push({ path, file, chosen: !fromFolder });
    }
    enqueue(items);
  }

  let fflateLoading = null;
  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name;
      script.onload = resolve;
      script.onerror = () => reject(new Error('could not load ' + name));
      document.head.appendChild(script);
    });
  }
  // fflate (ZIP files packed and unpacked) and the page's reading of ZIP files, archive.js.
  function fflateReady() {
    if (fflateLoading === null) {
      fflateLoading = Promise.all([loadScript('fflate.js'), loadScript('archive.js')]);
    }
    return fflateLoading;
  }

  // The most bytes of a file that is no ZIP file the page reads: more than any program or
  // listing (toktxtArchive.kMemberLimit, the same for a member of a ZIP); and of a ZIP file.
  const kFileLimit = 64 * 1024 * 1024;
  const kZipFileLimit = 1024 * 1024 * 1024;
  const isZip = (bytes) => startsWith(bytes, 0x50, 0x4B, 0x03, 0x04) ||
    startsWith(bytes, 0x50, 0x4B, 0x05, 0x06);

  // "3.2 MiB": archive.js's words, once it is loaded.
  function sizeText(size) {
    if (typeof toktxtArchive !== 'undefined') return toktxtArchive.sizeText(size);
    return size.toLocaleString('en') + ' bytes';
  }

  // A file taken in: its bytes, or null with a sentence on why it was not read. A large file is
  // read whole only when it is a ZIP file.
  async function readFile(item) {
    if (item.bytes || item.member || item.bytes === null) return item;
    if (item.entry) {
      try {
        item.file = await new Promise((resolve, reject) => item.entry.file(resolve, reject));
      } catch (error) {
        return Object.assign(item, { bytes: null, why: 'The browser could not read the file.' });
      } finally {
        item.entry = null;
      }
    }
    try {
      const size = item.file.size;
      if (size > kFileLimit) {
        const head = new Uint8Array(await item.file.slice(0, 4).arrayBuffer());
        if (!isZip(head) || size > kZipFileLimit) {
          return Object.assign(item, { bytes: null, why: 'It is ' + size.toLocaleString('en') +
            ' bytes long, more than the page reads of one file (' +
            (isZip(head) ? kZipFileLimit : kFileLimit).toLocaleString('en') +
            ' bytes); a GW-BASIC program is at most 65,535 bytes.' });
        }
      }
      return Object.assign(item, { bytes: new Uint8Array(await item.file.arrayBuffer()) });
    } catch (error) {
      return Object.assign(item, { bytes: null,
        why: 'The browser could not read the file: ' + error.message });
    }
  }

  // The members of a ZIP file as items of the queue, their paths under the ZIP's own, unpacked
  // when their turn comes; false when it cannot be read as one (a note on the entry says why).
  async function openZip(item) {
    await fflateReady();
    const depth = (item.depth || 0) + 1;
    if (depth > toktxtArchive.kDepthLimit) {
      addUnread(item.path, 'A ZIP file inside ' + (depth - 1) + ' ZIP files: the page opens ' +
        toktxtArchive.kDepthLimit + ' deep, no deeper.');
      return true;
    }
    let members;
    try {
      members = toktxtArchive.members(item.bytes, (bytes) => toktxt.dosText(bytes));
    } catch (error) {
      item.zipProblem = 'The page could not open it as a ZIP file: ' + error.message + '.';
      return false;
    }
    const items = [];
    for (const member of members) {
      if (member.folder) continue;
      items.push({ path: item.path + '/' + member.name, member, archive: item.bytes, depth,
        chosen: false });
    }
    queue.unshift(...items);
    return true;
  }

  // An entry for a file that could not be read, with the sentence on why.
  function addUnread(path, why) {
    const entry = { path, bytes: new Uint8Array(0), kind: 'unread', word: 'Not read', note: why,
      result: null, output: '' };
    putEntry(entry);
    return entry;
  }

  function addEntry(path, bytes, note) {
    const entry = { path, bytes };
    putEntry(entry, () => {
      process(entry);
      if (note && entry.kind === 'other') entry.note = note + ' ' + entry.note;
      if (!hasOutput(entry)) entry.output = '';
    });
    return entry;
  }

  const sameBytes = (a, b) => a.length === b.length && a.every((byte, i) => byte === b[i]);

  // Puts an entry into the list, `make` (if given) making what it shows once its path is known.
  // A path already there with the same bytes is the same file given again: it takes the earlier
  // one's row. With other bytes it is another file, and both stay: the newer one's path gets
  // " (2)", " (3)"..., so that no file is lost.
  let listVersion = 0;  // counts the changes of the list's entries
  function putEntry(entry, make) {
    listVersion++;
    const path = entry.path;
    let earlier = byPath.get(path);
    let again = false;
    for (let n = 2; earlier !== undefined; n++) {
      again = sameBytes(earlier.bytes, entry.bytes) &&
        (earlier.kind === 'unread') === (entry.kind === 'unread');
      if (again) break;
      entry.path = path + ' (' + n + ')';
      earlier = byPath.get(entry.path);
    }
    const slash = entry.path.lastIndexOf('/');
    entry.name = entry.path.slice(slash + 1);
    entry.folder = entry.path.slice(0, slash + 1);
    if (make) make();
    if (again) {
      entries[entries.indexOf(earlier)] = entry;
      if (chosen === earlier) chosen = entry;
    } else {
      entries.push(entry);
      upperPaths.add(entry.path.toUpperCase());
    }
    byPath.set(entry.path, entry);
  }

  let sliceStart = 0;
  // Gives the browser its turn once the work of a slice is done.
  async function maybePause() {
    if (performance.now() - sliceStart > kSlice) {
      refreshList();
      updateStatus();
      await pause();
      sliceStart = performance.now();
    }
  }

  // One item of the queue: a member unpacked, a ZIP file opened, a file taken into the list.
  async function takeItem(item) {
    if (item.member) {
      const unpacked = await toktxtArchive.unpack(item.archive, item.member, maybePause);
      if (unpacked.refused) {
        addUnread(item.path, 'Not unpacked: ' + unpacked.refused + '.');
        return null;
      }
      item.bytes = unpacked.bytes;
    }
    if (item.bytes === null) {
      addUnread(item.path, item.why);
      return null;
    }
    if (isZip(item.bytes) && await openZip(item)) return null;
    return addEntry(item.path, item.bytes, item.zipProblem);
  }

  // Takes the queue in slices: reads files many at a time, then takes each in turn (one that
  // fails is told of in its row, and the others go on), and redraws the list once a slice.
  async function work() {
    working = true;
    const mine = generation;
    loadStart = loadStart || performance.now();
    await toktxt.ready;
    let firstShown = chosen !== null;
    sliceStart = performance.now();
    while (queue.length > 0 && mine === generation) {
      // Files are read many at a time: each read waits on the browser. Members of a ZIP are
      // unpacked one at a time, in takeItem.
      const batch = [];
      while (batch.length < 64 && queue.length > 0) batch.push(queue.shift());
      const read = await Promise.all(batch.map(readFile));
      for (const item of read) {
        if (mine !== generation) break;
        let entry = null;
        try {
          entry = await takeItem(item);
        } catch (error) {
          entry = addUnread(item.path, 'The page failed on this file: ' + error.message);
        }
        item.bytes = item.archive = null;
        done++;
        if (entry !== null && followPending(entry)) firstShown = true;
        await maybePause();
      }
    }
    working = false;
    if (mine !== generation) {
      // Cleared: what came since is the new list's.
      progress.hidden = true;
      if (queue.length > 0) work();
      else updateStatus();
      return;
    }
    refreshList();
    updateStatus();
    // A file alone is shown; many are shown as their overview first.
    if (walking === 0 && !firstShown && chosen === null && entries.length === 1) choose(entries[0]);
    else if (walking === 0 && !firstShown && chosen === null && entries.length > 1) showOverview();
    // Every file is in: the tests wait for this.
    if (walking === 0) list.dispatchEvent(new CustomEvent('toktxt-loaded', { bubbles: true }));
  }

  function updateStatus() {
    const waiting = queue.length;
    if (toktxt.codePages.length === 0 && waiting > 0) {
      status.textContent = 'Loading the converter… ' + waiting +
        (waiting === 1 ? ' file waits.' : ' files wait.');
      return;
    }
    progress.hidden = !working && walking === 0;
    if (working || walking > 0) {
      progress.max = done + waiting + 1;
      progress.value = done;
      status.textContent = 'Reading: ' + done.toLocaleString('en') + ' of ' +
        (done + waiting).toLocaleString('en') + ' files…';
      return;
    }
    const counts = {};
    for (const entry of entries) counts[entry.word] = (counts[entry.word] || 0) + 1;
    const words = Object.keys(counts).map((word) => counts[word].toLocaleString('en') + ' ' +
      word.toLowerCase());
    status.textContent = (entries.length === 0 ? 'Ready: no files yet.' :
      entries.length.toLocaleString('en') + (entries.length === 1 ? ' file: ' : ' files: ') +
      words.join(', ') + '.') + kindCounts() + Array.from(notices, (notice) => ' ' + notice).join('');
    loadStart = 0;
    done = 0;
  }

  // What the files are, by the library's kinds: " Kinds: 2 programs, 6 texts, 5 other files (1
  // quickbasic, 1 bsave, 3 other)."; empty while every file is a program.
  // The counts of the files by outcome and by kind, as tables in the overview; a count chooses
  // its files in the list's filter.
  function showOverview() {
    chosen = null;
    shown = null;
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

  function kindCounts() {
    const counted = (count, one, many) => count.toLocaleString('en') + ' ' + (count === 1 ? one : many);
    const others = new Map();
    let programs = 0;
    let texts = 0;
    for (const entry of entries) {
      if (entry.fileKind === undefined) continue;
      const kind = entry.fileKind.kind;
      if (kind === 'program' || kind === 'protected') programs++;
      else if (kind === 'text') texts++;
      else others.set(kind, (others.get(kind) || 0) + 1);
    }
    const otherCount = Array.from(others.values()).reduce((sum, count) => sum + count, 0);
    if (texts === 0 && otherCount === 0) return '';
    const parts = [counted(programs, 'program', 'programs'), counted(texts, 'text', 'texts')];
    if (otherCount > 0) {
      parts.push(counted(otherCount, 'other file', 'other files') + ' (' +
        Array.from(others, ([kind, count]) => count.toLocaleString('en') + ' ' + kind).join(', ') + ')');
    }
    return ' Kinds: ' + parts.join(', ') + '.';
  }

  // ---- The list: one row a file, only those in sight drawn.

  // The entries in the order of their paths, folder by folder (a "/" before any other
  // character), without case first; sorted again when the list has changed, at most every
  // quarter second while files come.
  let sorted = [];
  let sortedVersion = -1;
  let sortedAt = 0;
  const sortKey = (entry) => entry.sortKey || (entry.sortKey = entry.path.toUpperCase().replace(/\//g, '\u0001'));
  function sortedEntries() {
    if (sortedVersion !== listVersion) {
      if (!working || performance.now() - sortedAt > 250 || sortedVersion < 0) {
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
      row.setAttribute('aria-selected', String(entry === chosen));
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
    const at = visible.indexOf(chosen);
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
    if (row !== null) choose(visible[Number(row.dataset.index)]);
  });
  // Type-ahead: the letters typed within a second of each other go to the first file, from the
  // one chosen on, whose name starts with them.
  let typed = '';
  let typedAt = 0;
  function typeAhead(key) {
    const now = performance.now();
    typed = (now - typedAt > 1000 ? '' : typed) + key.toUpperCase();
    typedAt = now;
    const from = Math.max(0, visible.indexOf(chosen));
    for (let k = 0; k < visible.length; k++) {
      const entry = visible[(from + k) % visible.length];
      if (entry.name.toUpperCase().startsWith(typed)) return visible.indexOf(entry);
    }
    return -1;
  }
  list.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    let at = visible.indexOf(chosen);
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
    choose(visible[at], { keepFocus: true });
  });
  byId('filter-name').addEventListener('input', refreshList);
  byId('filter-outcome').addEventListener('change', refreshList);

  // ---- The reader.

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
    const folder = chosen === null ? '' : chosen.folder.toUpperCase();
    let elsewhere = null;
    for (const entry of entries) {
      if (entry === chosen || entry.name.toUpperCase() !== name) continue;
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
    if (shown !== listing) return;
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
    if (shown.lineElements === null || shown.lineElements.length < shown.count) {
      drawMore(shown, Infinity);
      shown.lineElements = Array.from(listingView.children);
    }
    return shown.lineElements;
  }

  // What the listing shown says of its lines, found the first time it is asked for: the lines
  // that name each line (jumpsTo: line number -> the line numbers), and the variables (name ->
  // the line numbers that use them).
  function listingFacts() {
    if (shown.found !== null) return shown.found;
    const jumpsTo = new Map();
    const variables = new Map();
    const addUse = (map, key, user) => {
      if (!map.has(key)) map.set(key, []);
      const users = map.get(key);
      if (users[users.length - 1] !== user) users.push(user);
    };
    for (let index = 0; index < shown.count; index++) {
      const number = shown.lineNumbers[index];
      if (number === null) continue;
      for (let at = shown.starts[index]; at < shown.starts[index + 1]; at++) {
        const piece = shown.pieces[at];
        if (piece.kind === 'line-reference' && shown.numbers.has(Number(piece.text))) {
          addUse(jumpsTo, Number(piece.text), number);
        } else if (piece.kind === 'text') {
          for (const found of piece.text.matchAll(/[A-Za-z][A-Za-z0-9.]*[%!#$]?(\s*\()?/g)) {
            const name = found[0].replace(/\s*\($/, '').toUpperCase() + (found[1] ? '()' : '');
            addUse(variables, name, number);
          }
        }
      }
    }
    shown.found = { jumpsTo, variables };
    return shown.found;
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
    refreshList();
    updateStatus();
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
        refreshList();
      });
      heading.append(folder, '/');
    });
  }

  // The next or previous file of the list (as filtered), by `step`.
  function chooseBeside(step) {
    if (visible.length === 0) return;
    const at = visible.indexOf(chosen);
    const next = at < 0 ? (step > 0 ? 0 : visible.length - 1) :
      Math.max(0, Math.min(visible.length - 1, at + step));
    if (visible[next] !== chosen) choose(visible[next], { keepFocus: true });
  }

  // Shows an entry in the reader: at its top, or at line `line` (a line number).
  function choose(entry, how) {
    how = how || {};
    if (entry === undefined) return;
    chosen = entry;
    drawRows();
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
      shown = renderListing(parts);
      drawMore(shown, kFirstHtml);
      shown.text = parts.map((part) => part.text).join('');
      entry.missing = shown.missing;
      if (shown.missing > 0 && entry.kind === 'program') showMessage(entry);
    } else {
      shown = null;
      listingView.textContent = '(no listing)';
    }
    byId('variables').textContent = '';
    byId('line-info').textContent = '';
    // The variables are listed when their panel opens.
    if (shown !== null && byId('variables-panel').open) showVariables();
    search.matches = [];
    runSearch(false);
    listingView.scrollTop = 0;
    listingView.scrollLeft = 0;
    currentLine = null;
    if (how.line !== undefined && how.line !== null) goToLine(how.line, { record: false });
    if (how.record !== false) record(entry, how.line === undefined ? null : how.line, !!how.replace);
    if (!how.keepFocus && window.matchMedia('(max-width: 63.99rem)').matches) {
      byId('listing-section').scrollIntoView({ block: 'start' });
    }
  }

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
    if (element.dataset.line !== undefined && chosen !== null) {
      record(chosen, Number(element.dataset.line), true);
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
    const from = listingFacts().jumpsTo.get(number) || [];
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
    const variables = listingFacts().variables;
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
    if (shown === null) return false;
    let index = shown.lineOf.get(number);
    if (index === undefined) {
      const after = finishListing().findIndex((element) =>
        element.dataset.line !== undefined && Number(element.dataset.line) >= number);
      if (after < 0) return false;
      index = after;
    }
    const element = finishListing()[index];
    if (!how || how.record !== false) record(chosen, Number(element.dataset.line), false);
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
    choose(entry, { line, record: false, keepFocus: true });
    return true;
  }
  function followAddress() {
    if (location.hash === '' || location.hash === '#') {
      if (entries.length > 0) showOverview();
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
    if (entry !== chosen) choose(entry, { line, record: false, keepFocus: true });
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
        if (from && from.dataset.line !== undefined) record(chosen, Number(from.dataset.line), false);
        choose(entry);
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
      record(chosen, Number(fromLine.dataset.line), false);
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
    if (shown === null || event.altKey || event.ctrlKey || event.metaKey) return;
    const lines = finishListing();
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
    if (shown === null || wanted === '') {
      search.matches = [];
      count.textContent = '';
      return;
    }
    if (search.text !== wanted || search.matches.length === 0 || search.entry !== chosen) {
      finishListing();
      const nodes = textNodes();
      const haystack = shown.text.toUpperCase();
      const needle = wanted.toUpperCase();
      search.matches = [];
      for (let at = haystack.indexOf(needle); at >= 0; at = haystack.indexOf(needle, at + needle.length)) {
        search.matches.push(rangeAt(nodes, at, at + needle.length));
      }
      search.text = wanted;
      search.entry = chosen;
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
    if (byId('variables-panel').open && shown !== null) showVariables();
  });
  // A change of wrap or size keeps the line at the top of the view at the top.
  function keepingPlace(change) {
    const lines = shown === null ? [] : Array.from(listingView.children);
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
  byId('next-file').addEventListener('click', () => chooseBeside(1));
  byId('previous-file').addEventListener('click', () => chooseBeside(-1));
  byId('show-overview').addEventListener('click', showOverview);
  document.addEventListener('keydown', (event) => {
    if (!event.altKey || (event.key !== 'PageDown' && event.key !== 'PageUp')) return;
    event.preventDefault();
    chooseBeside(event.key === 'PageDown' ? 1 : -1);
  });
  // Print gives the whole listing.
  window.addEventListener('beforeprint', () => {
    if (shown !== null) finishListing();
  });

  // ---- Search across every file (search.js, loaded when first asked for).

  let searching = 0;
  byId('search-all-form').addEventListener('submit', async (event) => {
    event.preventDefault();
    const wanted = byId('search-all').value;
    if (wanted === '') return;
    const mine = ++searching;
    const list = generation;
    if (typeof toktxtSearch === 'undefined') await loadScript('search.js');
    const lines = byId('found-lines');
    lines.textContent = 'Searching…';
    chosen = null;
    shown = null;
    drawRows();
    byId('listing-section').hidden = true;
    byId('overview').hidden = true;
    byId('found').hidden = false;
    let start = performance.now();
    const result = await toktxtSearch.find(sortedEntries(), (entry) => {
      if (entry.searchText === undefined) {
        const display = displayed(entry, true);
        entry.searchText = display === null ? null : utf8.decode(display.listing).replace(/\r\n/g, '\n');
      }
      return entry.searchText;
    }, wanted, async () => {
      if (performance.now() - start > kSlice) {
        await pause();
        start = performance.now();
      }
    }, () => mine === searching && list === generation);
    if (result === null) return;
    toktxtSearch.show(lines, result, wanted, (entry, number, line) => {
      choose(entry, number === null ? {} : { line: number });
      if (number === null && shown !== null) setCurrentLine(finishListing()[line - 1], true);
    }, shownName);
    lines.dispatchEvent(new CustomEvent('toktxt-found', { bubbles: true }));
  });

  // ---- Saving.

  function saveFile(name, bytes, type) {
    const url = URL.createObjectURL(bytes instanceof Blob ? bytes : new Blob([bytes], { type }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }

  byId('download-one').addEventListener('click', () => {
    if (chosen === null || !hasOutput(chosen)) return;
    saveFile(safePath(chosen.output).split('/').pop(), outputBytes(chosen),
      isTokenizedText(chosen) ? 'application/octet-stream' : 'text/plain');
  });

  async function copyListing() {
    const copyStatus = byId('copy-status');
    try {
      await navigator.clipboard.writeText(shown === null ? '' : shown.text);
      copyStatus.textContent = 'Listing copied.';
    } catch (error) {
      copyStatus.textContent = 'The browser did not allow copying: select the listing and copy it.';
    }
  }
  byId('copy-listing').addEventListener('click', copyListing);

  // The file's object of the tool's JSON report, its output saved as `output` (a name in the ZIP
  // of "Download all", or null).
  function jsonOf(entry, output) {
    const names = { path: entry.path, output: output || '', summary: true };
    if (entry.kind === 'unread') return toktxt.unreadJson(entry.path, entry.note, true);
    if (entry.kind === 'text' && entry.word === 'Text') {
      return toktxt.textListing(entry.bytes, textOptions(entry, names)).json;
    }
    if (entry.kind === 'text') return toktxt.tokenize(entry.bytes, Object.assign({}, entry.tokenizing, names)).json;
    return toktxt.convert(entry.bytes, listOptions(entry, names)).json;
  }

  // "Download all": one ZIP of the listings, the texts' listings and the programs, each in its
  // file's folder, and report.json, the tool's JSON report of every file of the list (JSON Lines,
  // in the list's order, then the summary), made in slices.
  async function downloadAll() {
    await fflateReady();
    const chunks = [];
    const archive = new fflate.Zip((error, chunk) => {
      if (!error) chunks.push(chunk);
    });
    const taken = new Set(['REPORT.JSON']);  // the names given, in upper case: none twice
    let count = 0;
    let sliceStart = performance.now();
    const report = [];
    toktxt.summaryJson();  // the counts start anew
    progress.hidden = false;
    progress.max = entries.length;
    for (const entry of entries) {
      if (!hasOutput(entry)) {
        report.push(jsonOf(entry, null));
        continue;
      }
      const wanted = safePath(entry.folder + outputName(entry));
      let name = wanted;
      for (let n = 2; taken.has(name.toUpperCase()); n++) {
        name = wanted.replace(/(\.[^./]*)?$/, '-' + n + '$1');
      }
      taken.add(name.toUpperCase());
      const member = new fflate.ZipDeflate(name, { level: 6 });
      archive.add(member);
      member.push(outputBytes(entry), true);
      report.push(jsonOf(entry, name));
      count++;
      if (performance.now() - sliceStart > kSlice) {
        progress.value = report.length;
        status.textContent = 'Packing: ' + report.length + ' of ' + entries.length + ' files…';
        await pause();
        sliceStart = performance.now();
      }
    }
    const reportMember = new fflate.ZipDeflate('report.json', { level: 6 });
    archive.add(reportMember);
    report.push(toktxt.summaryJson());
    reportMember.push(new TextEncoder().encode(report.map((line) => line + '\n').join('')), true);
    archive.end();
    progress.hidden = true;
    updateStatus();
    if (count === 0) {
      status.textContent = 'No listings or programs to download.';
      return;
    }
    saveFile('listings.zip', new Blob(chunks, { type: 'application/zip' }));
  }
  byId('download-all').addEventListener('click', downloadAll);

  byId('clear').addEventListener('click', () => {
    generation++;
    queue.length = 0;
    walking = 0;
    done = 0;
    entries.length = 0;
    notices.clear();
    byPath.clear();
    upperPaths.clear();
    listVersion++;
    sortedVersion = -1;
    chosen = null;
    shown = null;
    byId('listing-section').hidden = true;
    byId('overview').hidden = true;
    byId('found').hidden = true;
    refreshList();
    updateStatus();
    byId('file-input').value = '';
    byId('folder-input').value = '';
    history.replaceState(null, '', location.pathname + location.search);
  });

  // Every entry again, when an option that changes them changes: in slices, with the progress
  // bar, the file shown first; a newer change or Clear stops an older one.
  let reprocessing = 0;
  async function reprocessAll() {
    const mine = ++reprocessing;
    const listGeneration = generation;
    if (chosen !== null) {
      process(chosen);
      if (!hasOutput(chosen)) chosen.output = '';
      choose(chosen, { record: false, keepFocus: true });
    }
    const all = entries.slice();
    let start = performance.now();
    progress.hidden = false;
    progress.max = all.length;
    for (let i = 0; i < all.length; i++) {
      if (all[i] !== chosen) {
        process(all[i]);
        if (!hasOutput(all[i])) all[i].output = '';
      }
      if (performance.now() - start > kSlice) {
        progress.value = i;
        status.textContent = 'Applying the options: ' + i.toLocaleString('en') + ' of ' +
          all.length.toLocaleString('en') + ' files…';
        await pause();
        if (mine !== reprocessing || listGeneration !== generation) return;
        start = performance.now();
      }
    }
    progress.hidden = true;
    listVersion++;
    refreshList();
    updateStatus();
    list.dispatchEvent(new CustomEvent('toktxt-reprocessed', { bubbles: true }));
  }

  // ---- Events.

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
    if (event.dataTransfer) takeDrop(event.dataTransfer);
  });
  byId('file-input').addEventListener('change', () => takeChosen(byId('file-input').files, false));
  byId('folder-input').addEventListener('change', () =>
    takeChosen(byId('folder-input').files, true));
  byId('try-sample').addEventListener('click', async () => {
    if (typeof kSampleProgram === 'undefined') await loadScript('sample.js');
    const bytes = Uint8Array.from(atob(kSampleProgram.base64), (c) => c.charCodeAt(0));
    enqueue([{ path: kSampleProgram.name, bytes, chosen: true }]);
  });
  byId('option-protect').addEventListener('change', reprocessAll);
  codePageChoice.addEventListener('change', reprocessAll);

  // The options of the tool's switches that the page offers, with the words the tool gives them.
  function addSwitches() {
    const container = byId('option-switches');
    for (const name of toktxt.switches.filter((switchName) => kOfferedSwitches.includes(switchName))) {
      const box = document.createElement('input');
      box.type = 'checkbox';
      box.id = 'option-' + name;
      box.addEventListener('change', reprocessAll);
      const label = document.createElement('label');
      label.htmlFor = box.id;
      label.textContent = toktxt.switchLabels[name].label;
      const row = document.createElement('div');
      row.append(box, ' ', label);
      container.appendChild(row);
    }
  }

  toktxt.ready.then(() => {
    addSwitches();
    for (const page of toktxt.codePages) {
      const choice = document.createElement('option');
      choice.value = String(page);
      choice.textContent = String(page);
      choice.selected = page === kDefaultCodePage;
      codePageChoice.appendChild(choice);
    }
    updateStatus();
  }, (error) => {
    status.textContent = 'The converter could not be loaded: ' + error;
  });
})();
