// The page: files dropped or chosen are read in the browser and converted by toktxt.convert;
// nothing is sent anywhere.
(function () {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const fileInput = byId('file-input');
  const rows = byId('file-rows');
  const status = byId('status');
  const codePageChoice = byId('option-code-page');
  const kDefaultCodePage = 437;

  // One entry per file, in the order they came: {name, bytes, result, row}.
  const files = [];
  let shown = null;  // the entry whose listing is shown

  function options(extra) {
    return Object.assign({
      fix: byId('option-fix').checked,
      decipher: byId('option-decipher').checked,
      gwbasic: byId('option-gwbasic').checked,
    }, extra);
  }

  function selectedCodePage() {
    return Number(codePageChoice.value);
  }

  // The report's lines, without the empty ones that only space them on the console.
  function outcomeWords(report) {
    return report.split('\r\n').filter((line) => line.trim() !== '').join('\n');
  }

  function hasListing(result) {
    return result.outcome === 'converted' || result.outcome === 'end-of-input';
  }

  // The listing file's bytes, with the download choices.
  function listingFileBytes(entry) {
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

  function showListing(entry) {
    if (shown !== null) shown.nameButton.setAttribute('aria-pressed', 'false');
    shown = entry;
    entry.nameButton.setAttribute('aria-pressed', 'true');
    byId('listing-section').hidden = false;
    byId('listing-heading').textContent = 'Listing of ' + entry.name;
    byId('report').textContent = outcomeWords(entry.result.report);
    const display = toktxt.convert(entry.bytes,
      options({ name: entry.name, codePage: selectedCodePage() }));
    byId('listing').textContent = hasListing(display) ?
      new TextDecoder('utf-8').decode(display.listing).replace(/\r\n/g, '\n') :
      '(no listing)';
  }

  function convertEntry(entry) {
    entry.result = toktxt.convert(entry.bytes, options({ name: entry.name }));
    entry.outcomeCell.textContent = outcomeWords(entry.result.report);
    entry.row.dataset.outcome = entry.result.outcome;
    entry.downloadButton.hidden = !hasListing(entry.result);
  }

  function addRow(entry) {
    const row = document.createElement('tr');
    const nameCell = document.createElement('td');
    const nameButton = document.createElement('button');
    nameButton.type = 'button';
    nameButton.className = 'file-name';
    nameButton.textContent = entry.name;
    nameButton.setAttribute('aria-pressed', 'false');
    nameButton.addEventListener('click', () => showListing(entry));
    nameCell.appendChild(nameButton);
    const outcomeCell = document.createElement('td');
    outcomeCell.className = 'outcome';
    const downloadCell = document.createElement('td');
    const downloadButton = document.createElement('button');
    downloadButton.type = 'button';
    downloadButton.textContent = 'Download ' + toktxt.listingName(entry.name);
    downloadButton.addEventListener('click',
      () => saveFile(toktxt.listingName(entry.name), listingFileBytes(entry), 'text/plain'));
    downloadCell.appendChild(downloadButton);
    row.append(nameCell, outcomeCell, downloadCell);
    rows.appendChild(row);
    Object.assign(entry, { row, nameButton, outcomeCell, downloadButton });
  }

  function updateStatus() {
    const converted = files.filter((entry) => entry.result.outcome === 'converted').length;
    status.textContent = files.length === 0 ? 'No files yet.' :
      files.length + (files.length === 1 ? ' file, ' : ' files, ') + converted + ' converted.';
    byId('files').hidden = files.length === 0;
    byId('download-section').hidden = files.length === 0;
  }

  async function addFiles(list) {
    await toktxt.ready;
    const added = [];
    for (const file of Array.from(list)) {
      const entry = { name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) };
      addRow(entry);
      convertEntry(entry);
      files.push(entry);
      added.push(entry);
    }
    updateStatus();
    // The first listing of the files just added, else the first of them.
    const first = added.find((entry) => hasListing(entry.result)) || added[0];
    if (first !== undefined) showListing(first);
  }

  function reconvertAll() {
    for (const entry of files) convertEntry(entry);
    updateStatus();
    if (shown !== null) showListing(shown);
  }

  // A zip archive of the listings, stored without compression.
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
      if (!hasListing(entry.result)) continue;
      // Two programs of one name from different folders: the second listing gets a number.
      const listingName = toktxt.listingName(entry.name);
      let name = listingName;
      for (let n = 2; used.has(name.toUpperCase()); n++) {
        name = listingName.replace(/(\.ASC)$/, '-' + n + '$1');
      }
      used.add(name.toUpperCase());
      members.push({ name, data: listingFileBytes(entry) });
    }
    if (members.length === 0) {
      status.textContent = 'No listings to download.';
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
  for (const id of ['option-fix', 'option-decipher', 'option-gwbasic']) {
    byId(id).addEventListener('change', reconvertAll);
  }
  codePageChoice.addEventListener('change', () => {
    if (shown !== null) showListing(shown);
  });
  byId('download-all').addEventListener('click', downloadAll);
  byId('clear').addEventListener('click', clearAll);

  toktxt.ready.then(() => {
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
