// The page's options and saving, the last of its scripts (after lines.js): the options of the
// tool's switches, Protect and the code page, each change applied to every file again in slices;
// Download, Copy, "Download all" (a ZIP of the outputs and report.json, the tool's JSON report),
// Clear; and the start, once the converter is loaded.
(function (page) {
  'use strict';

  const { byId, kSlice, kDefaultCodePage, pause, entries, byPath, upperPaths, listOptions,
    textOptions, process, hasOutput, isTokenizedText, outputName, outputBytes, safePath } = page;
  const status = byId('status');
  const progress = byId('progress');
  const list = byId('file-list');
  const codePageChoice = byId('option-code-page');

  // The tool's switches that the page offers as options: /F and /L. Protected programs are
  // always deciphered for reading (/P); "Protect" asks for the protected form of a text's program.
  const kOfferedSwitches = ['fix', 'gwbasic'];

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
    if (page.chosen === null || !hasOutput(page.chosen)) return;
    saveFile(safePath(page.chosen.output).split('/').pop(), outputBytes(page.chosen),
      isTokenizedText(page.chosen) ? 'application/octet-stream' : 'text/plain');
  });

  async function copyListing() {
    const copyStatus = byId('copy-status');
    try {
      await navigator.clipboard.writeText(page.shown === null ? '' : page.shown.text);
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
    await page.fflateReady();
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
    page.updateStatus();
    if (count === 0) {
      status.textContent = 'No listings or programs to download.';
      return;
    }
    saveFile('listings.zip', new Blob(chunks, { type: 'application/zip' }));
  }
  byId('download-all').addEventListener('click', downloadAll);

  byId('clear').addEventListener('click', () => {
    page.stopIntake();
    entries.length = 0;
    byPath.clear();
    upperPaths.clear();
    page.resetList();
    page.chosen = null;
    page.shown = null;
    byId('listing-section').hidden = true;
    byId('overview').hidden = true;
    byId('found').hidden = true;
    page.refreshList();
    page.updateStatus();
    byId('file-input').value = '';
    byId('folder-input').value = '';
    history.replaceState(null, '', location.pathname + location.search);
  });

  // ---- The options.

  // Every entry again, when an option that changes them changes: in slices, with the progress
  // bar, the file shown first; a newer change or Clear stops an older one.
  let reprocessing = 0;
  async function reprocessAll() {
    const mine = ++reprocessing;
    const listGeneration = page.generation;
    if (page.chosen !== null) {
      process(page.chosen);
      if (!hasOutput(page.chosen)) page.chosen.output = '';
      page.choose(page.chosen, { record: false, keepFocus: true });
    }
    const all = entries.slice();
    let start = performance.now();
    progress.hidden = false;
    progress.max = all.length;
    for (let i = 0; i < all.length; i++) {
      if (all[i] !== page.chosen) {
        process(all[i]);
        if (!hasOutput(all[i])) all[i].output = '';
      }
      if (performance.now() - start > kSlice) {
        progress.value = i;
        status.textContent = 'Applying the options: ' + i.toLocaleString('en') + ' of ' +
          all.length.toLocaleString('en') + ' files…';
        await pause();
        if (mine !== reprocessing || listGeneration !== page.generation) return;
        start = performance.now();
      }
    }
    progress.hidden = true;
    page.listChanged();
    page.refreshList();
    page.updateStatus();
    list.dispatchEvent(new CustomEvent('toktxt-reprocessed', { bubbles: true }));
  }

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
    for (const codePage of toktxt.codePages) {
      const choice = document.createElement('option');
      choice.value = String(codePage);
      choice.textContent = String(codePage);
      choice.selected = codePage === kDefaultCodePage;
      codePageChoice.appendChild(choice);
    }
    page.updateStatus();
  }, (error) => {
    status.textContent = 'The converter could not be loaded: ' + error;
  });
})(toktxtPage);
