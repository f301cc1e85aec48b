// The page, driven as a user drives it: files dropped on it, /P switched on, a row chosen, the
// listings downloaded. Every outcome shown must be the tool's own words for that file.
'use strict';

(async () => {
  await toktxt.ready;
  // The bytes of every file the page saves, taken from the parts of its Blobs: reading a Blob
  // back is asynchronous work that the browser's virtual time does not wait for.
  const saved = [];
  const bytesOf = (parts) => {
    const chunks = parts.map((part) => (part instanceof Uint8Array ? part : bytesOf(part.parts)));
    const bytes = new Uint8Array(chunks.reduce((sum, chunk) => sum + chunk.length, 0));
    chunks.reduce((at, chunk) => (bytes.set(chunk, at), at + chunk.length), 0);
    return bytes;
  };
  const PageBlob = Blob;
  window.Blob = class extends PageBlob {
    constructor(parts, options) {
      super(parts, options);
      this.parts = parts;
    }
  };
  const createObjectURL = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    saved.push(bytesOf(blob.parts));
    return createObjectURL.call(URL, blob);
  };
  const pause = () => new Promise((resolve) => setTimeout(resolve, 10));
  const decoder = new TextDecoder('utf-8');
  const words = (report) => decoder.decode(fromBase64(report)).split('\r\n')
    .filter((line) => line.trim() !== '').join('\n');
  const same = (options, wanted) => JSON.stringify(options) === JSON.stringify(wanted);
  const caseOf = (name, options) =>
    kCases.find((testCase) => testCase.name === name && same(testCase.options, options));
  const rowsShown = () => Array.from(document.querySelectorAll('#file-rows tr')).map((row) => ({
    name: row.querySelector('button.file-name').textContent,
    outcome: row.querySelector('td.outcome').textContent,
    row,
  }));
  const checkRows = (options) => {
    for (const shown of rowsShown()) {
      const testCase = caseOf(shown.name, options);
      if (testCase === undefined) continue;
      check(shown.outcome === words(testCase.report),
        'page shows the outcome of ' + caseTitle(testCase), JSON.stringify(shown.outcome));
    }
  };

  // Step 1: every case without options, all but one dropped on the page, the last chosen.
  const plain = kCases.filter((testCase) => same(testCase.options, {}));
  const toFile = (testCase) => new File([fromBase64(testCase.input)], testCase.name);
  const dropped = new DataTransfer();
  plain.slice(0, -1).forEach((testCase) => dropped.items.add(toFile(testCase)));
  document.getElementById('drop-zone').dispatchEvent(
    new DragEvent('drop', { dataTransfer: dropped, bubbles: true, cancelable: true }));
  for (let tries = 0; tries < 10000 && rowsShown().length < plain.length - 1; tries++) await pause();
  const chosen = new DataTransfer();
  chosen.items.add(toFile(plain[plain.length - 1]));
  const input = document.getElementById('file-input');
  input.files = chosen.files;
  input.dispatchEvent(new Event('change'));
  for (let tries = 0; tries < 10000 && rowsShown().length < plain.length; tries++) await pause();
  check(rowsShown().length === plain.length, 'a row for each file', rowsShown().length + ' rows');
  checkRows({});

  // Step 2: /P on; the protected programs are converted now.
  const decipher = document.getElementById('option-decipher');
  decipher.checked = true;
  decipher.dispatchEvent(new Event('change'));
  checkRows({ decipher: true });

  // Step 3: a row chosen shows its listing in code page 437, as the tool's /U writes it.
  // The last such case: a real program when there are some.
  const shownCase = kCases.filter((testCase) =>
    same(testCase.options, { decipher: true, codePage: 437 })).pop();
  const shownRow = rowsShown().find((shown) => shown.name === shownCase.name);
  shownRow.row.querySelector('button.file-name').click();
  const expectedText = decoder.decode(fromBase64(shownCase.listing)).replace(/\r\n/g, '\n');
  const listingText = document.getElementById('listing').textContent;
  check(listingText === expectedText, 'page shows the listing of ' + caseTitle(shownCase),
    'first difference at character ' + firstDifference(listingText, expectedText));

  // Step 4: one listing with LF line ends, then all of them in one zip archive.
  document.getElementById('line-end-lf').checked = true;
  const deciphered = caseOf(shownCase.name, { decipher: true }) || caseOf(shownCase.name, {});
  const lfListing = decoder.decode(fromBase64(deciphered.listing)).replace(/\r\n/g, '\n');
  shownRow.row.querySelectorAll('button')[1].click();
  const lfSaved = decoder.decode(saved[saved.length - 1]);
  check(lfSaved === lfListing, 'download with LF line ends of ' + shownCase.name);
  document.getElementById('line-end-crlf').checked = true;
  document.getElementById('download-all').click();
  const zip = saved[saved.length - 1];
  const members = new Map();
  const view = new DataView(zip.buffer);
  for (let at = 0; at + 30 <= zip.length && view.getUint32(at, true) === 0x04034B50;) {
    const size = view.getUint32(at + 18, true);
    const nameLength = view.getUint16(at + 26, true);
    const dataAt = at + 30 + nameLength + view.getUint16(at + 28, true);
    members.set(decoder.decode(zip.subarray(at + 30, at + 30 + nameLength)),
      zip.subarray(dataAt, dataAt + size));
    at = dataAt + size;
  }
  const listed = plain.map((testCase) => caseOf(testCase.name, { decipher: true }) || testCase)
    .filter((testCase) => testCase.listing !== null);
  check(members.size === listed.length, 'one zip member for each listing', members.size + ' members');
  for (const testCase of listed) {
    const member = members.get(testCase.listingName);
    check(member !== undefined && firstDifference(member, fromBase64(testCase.listing)) === -1,
      'zip member ' + testCase.listingName);
  }
  const zipText = document.createElement('pre');
  zipText.id = 'zip';
  zipText.textContent = btoa(Array.from(zip, (byte) => String.fromCharCode(byte)).join(''));
  document.body.appendChild(zipText);
  finishTests();
})().catch((error) => {
  check(false, 'the page test runs', String(error && error.stack || error));
  finishTests();
});
