// The page's taking files in (after files.js): files dropped or chosen, dropped folders walked,
// ZIP files opened through archive.js, into one queue that is taken in slices of a few
// milliseconds, each file read, put into the list under a path of its own and converted; and
// the status line, which counts the files read and, once every one is in, tells what they are.
(function (page) {
  'use strict';

  const { byId, kSlice, pause, loadScript, entries, byPath, upperPaths, process, hasOutput,
    shownName } = page;
  const status = byId('status');
  const progress = byId('progress');
  const list = byId('file-list');

  // Work waiting: {path, file}, {path, entry} (a file of a dropped folder, its File asked for
  // when it is read) or {path, bytes}, and whether it was chosen itself or found in a folder or a
  // ZIP.
  const queue = [];
  const notices = new Set();  // sentences on what could not be taken, shown with the counts
  let working = false;
  let walking = 0;  // dropped folders still being walked
  // The files of this load taken into the queue, and of them those done: the status counts
  // them, the ones read while others wait in the queue among them.
  let found = 0;
  let done = 0;
  let loadStart = 0;
  // Counts the times the list was cleared: work of an earlier list stops where it stands.
  page.generation = 0;

  function enqueue(items) {
    for (const item of items) queue.push(item);
    found += items.length;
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
    const mine = page.generation;
    for (const walk of walks) {
      walk.then(() => {
        if (mine !== page.generation) return;  // the list was cleared meanwhile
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
    const mine = page.generation;
    const reader = folder.createReader();
    const below = [];
    for (;;) {
      const batch = await new Promise((resolve) => reader.readEntries(resolve, () => {
        // Chromium reads no dropped folder in a page opened from a file (file://).
        notices.add('The folder ' + shownName(prefix.slice(0, -1)) + ' could not be read here: choose it ' +
          'with "Choose a folder…" instead.');
        resolve([]);
      }));
      if (batch.length === 0 || mine !== page.generation) break;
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
  const startsWith = (bytes, ...values) => values.every((value, i) => bytes[i] === value);
  const isZip = (bytes) => startsWith(bytes, 0x50, 0x4B, 0x03, 0x04) ||
    startsWith(bytes, 0x50, 0x4B, 0x05, 0x06);

  // "3.2 MiB": archive.js's words, once it is loaded.
  function sizeText(size) {
    if (typeof toktxtArchive !== 'undefined') return toktxtArchive.sizeText(size);
    return size.toLocaleString('en') + ' bytes';
  }

  // The File of a dropped folder's file, asked of the browser; or null bytes with a sentence.
  async function askFile(item) {
    if (!item.entry) return item;
    try {
      item.file = await new Promise((resolve, reject) => item.entry.file(resolve, reject));
    } catch (error) {
      Object.assign(item, { bytes: null, why: 'The browser could not read the file.' });
    }
    item.entry = null;
    return item;
  }

  // A file taken in: its bytes, or null with a sentence on why it was not read. A large file is
  // read whole only when it is a ZIP file.
  async function readFile(item) {
    if (item.bytes || item.member || item.bytes === null) return item;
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
    found += items.length;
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
  function putEntry(entry, make) {
    page.listChanged();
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
      if (page.chosen === earlier) page.chosen = entry;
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
      page.refreshList();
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
    const mine = page.generation;
    loadStart = loadStart || performance.now();
    await toktxt.ready;
    let firstShown = page.chosen !== null;
    sliceStart = performance.now();
    while (queue.length > 0 && mine === page.generation) {
      // Files are read many at a time: each read waits on the browser. The Files of a batch
      // are asked for before any is read: the browser makes them faster than between reads.
      // Members of a ZIP are unpacked one at a time, in takeItem.
      const batch = [];
      while (batch.length < 64 && queue.length > 0) batch.push(queue.shift());
      await Promise.all(batch.map(askFile));
      const read = await Promise.all(batch.map(readFile));
      // A file read waits on the browser, which has its turn meanwhile: the slice starts anew.
      if (batch.some((item) => item.file)) sliceStart = performance.now();
      for (const item of read) {
        if (mine !== page.generation) break;
        let entry = null;
        try {
          entry = await takeItem(item);
        } catch (error) {
          entry = addUnread(item.path, 'The page failed on this file: ' + error.message);
        }
        item.bytes = item.archive = null;
        done++;
        if (entry !== null && page.followPending(entry)) firstShown = true;
        await maybePause();
      }
    }
    working = false;
    if (mine !== page.generation) {
      // Cleared: what came since is the new list's.
      progress.hidden = true;
      if (queue.length > 0) work();
      else updateStatus();
      return;
    }
    page.refreshList();
    updateStatus();
    // A file alone is shown; many are shown as their overview first.
    if (walking === 0 && !firstShown && page.chosen === null) {
      if (entries.length === 1) page.choose(entries[0]);
      else if (entries.length > 1) page.showOverview();
    }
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
      progress.max = found + 1;
      progress.value = done;
      status.textContent = 'Reading: ' + done.toLocaleString('en') + ' of ' +
        found.toLocaleString('en') + ' files…';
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
    found = 0;
    done = 0;
  }

  // What the files are, by the library's kinds: " Kinds: 2 programs, 6 texts, 5 other files (1
  // quickbasic, 1 bsave, 3 other)."; empty while every file is a program.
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

  // Clear: the queue and the folders walked are dropped, and the work of the old list ends where
  // it stands.
  function stopIntake() {
    page.generation++;
    queue.length = 0;
    walking = 0;
    found = 0;
    done = 0;
    notices.clear();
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

  Object.assign(page, { fflateReady, updateStatus, stopIntake, isLoading: () => working });
})(toktxtPage);
