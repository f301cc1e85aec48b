// The page, driven as a user drives it: files dropped on it, /P switched on, rows chosen by mouse
// and keyboard, the listings read, copied and downloaded, the sample tried. Every outcome shown
// must be the tool's own words for that file with a plain sentence, every listing the tool's
// text with its parts told apart.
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
    name: row.querySelector('.file-name').textContent,
    outcome: row.querySelector('.tool-words').textContent,
    explanation: row.querySelector('.explanation').textContent,
    row,
  }));
  // What each outcome's plain sentence must speak of.
  const kSentences = {
    'converted': /listing|listed/,
    'empty': /empty \(0 bytes\)/,
    'end-of-input': /cut short/,
    'too-long': /65,535 bytes/,
    'protected': /\(\/P\)/,
    'not-tokenized': /not a tokenized GW-BASIC program: perhaps it is already text/,
    'refused-token': /At position \d+ .*marked/,
  };
  const seenOutcomes = new Set();
  const checkRows = (options) => {
    for (const shown of rowsShown()) {
      const testCase = caseOf(shown.name, options);
      if (testCase === undefined) continue;
      check(shown.outcome === words(testCase.report),
        'page shows the outcome of ' + caseTitle(testCase), JSON.stringify(shown.outcome));
      const outcome = shown.row.dataset.outcome;
      seenOutcomes.add(outcome);
      check(kSentences[outcome] !== undefined && kSentences[outcome].test(shown.explanation),
        'page explains the outcome of ' + caseTitle(testCase), outcome + ': ' + shown.explanation);
    }
  };
  const listing = document.getElementById('listing');
  const heading = () => document.getElementById('listing-heading').textContent;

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

  check(Object.keys(kSentences).every((outcome) => seenOutcomes.has(outcome)),
    'every outcome was shown with its sentence', Array.from(seenOutcomes).join(' '));

  // Step 3: every row chosen shows its listing in code page 437, as the tool's /U writes it,
  // made of the parts the library tells: plain text as text, every other part an element of
  // its kind's class. References link to a line number's anchor, or are marked missing and
  // counted in the row. The last such case is left shown: a real program when there are some.
  const shownCases = kCases.filter((testCase) =>
    same(testCase.options, { decipher: true, codePage: 437 }));
  let shownCase = null;
  let shownRow = null;
  const missingLines = [];
  for (const testCase of shownCases) {
    shownCase = testCase;
    shownRow = rowsShown().find((shown) => shown.name === testCase.name);
    shownRow.row.click();
    const title = caseTitle(testCase);
    const expectedText = decoder.decode(fromBase64(testCase.listing)).replace(/\r\n/g, '\n');
    check(listing.textContent === expectedText, 'page shows the listing of ' + title,
      'first difference at character ' + firstDifference(listing.textContent, expectedText));
    const result = toktxt.convert(fromBase64(testCase.input),
      { decipher: true, codePage: 437, spans: true });
    const wanted = result.spans.map((span) => span.kind + ' ' + JSON.stringify(
      decoder.decode(result.listing.subarray(span.offset, span.offset + span.length))
        .replace(/\r\n/g, '\n')));
    // Neighbouring text nodes are one span of text.
    const shownParts = [];
    for (const node of listing.childNodes) {
      const kind = node.nodeType === Node.TEXT_NODE ? 'text' :
        node.classList[node.classList.length - 1];
      const text = node.textContent;
      const last = shownParts[shownParts.length - 1];
      if (kind === 'text' && last !== undefined && last.kind === 'text') last.text += text;
      else shownParts.push({ kind, text });
    }
    const shownSpans = shownParts.map((part) => part.kind + ' ' + JSON.stringify(part.text));
    const at = shownSpans.findIndex((part, i) => part !== wanted[i]);
    check(at === -1 && shownSpans.length === wanted.length && wanted.length > 0,
      'page shows the parts of ' + title, 'part ' + at + ': ' + shownSpans[at] + ' but the ' +
      'library tells ' + wanted[at] + ' (' + shownSpans.length + ' and ' + wanted.length + ')');
    const numbers = new Set(Array.from(listing.querySelectorAll('.line-number'),
      (element) => Number(element.textContent)));
    let linked = 0;
    let missing = 0;
    let wrong = '';
    for (const reference of listing.querySelectorAll('.line-reference')) {
      const number = Number(reference.textContent);
      if (reference.tagName === 'A') {
        const target = document.getElementById(reference.getAttribute('href').slice(1));
        if (target === null || !target.classList.contains('line-number') ||
            !listing.contains(target) || Number(target.textContent) !== number) {
          wrong += ' ' + number;
        }
        linked++;
      } else {
        if (!reference.classList.contains('missing') || numbers.has(number)) wrong += ' ' + number;
        missing++;
      }
    }
    check(wrong === '', 'every reference of ' + title + ' links to its line or is missing',
      'wrong:' + wrong);
    const rowCount = shownRow.row.querySelector('.missing-references');
    check(missing === 0 ? rowCount.hidden :
      !rowCount.hidden && rowCount.textContent === 'References to missing lines: ' + missing,
    'the row of ' + title + ' counts its references to missing lines', rowCount.textContent);
    if (missing > 0) missingLines.push(testCase.name + ' ' + missing);
    if (testCase.name === 'MISSING.BAS') {
      check(missing === 1 && linked === 1, 'the made-up program has one reference missing',
        missing + ' missing, ' + linked + ' linked');
    }
  }
  testResults.push('# references to missing lines: ' + (missingLines.join(', ') || 'none'));

  // The colours of the parts have a contrast of 4.5:1 at least on the listing's background.
  const luminance = (color) => {
    const [r, g, b] = color.match(/\d+(\.\d+)?/g).slice(0, 3).map((value) => {
      const c = Number(value) / 255;
      return c <= 0.03928 ? c / 12.92 : Math.pow((c + 0.055) / 1.055, 2.4);
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const background = luminance(getComputedStyle(listing).backgroundColor);
  for (const kind of ['line-number', 'keyword', 'line-reference', 'constant', 'string', 'data',
    'comment']) {
    const element = document.querySelector('#legend .' + kind);
    const style = getComputedStyle(element);
    const ink = luminance(style.color);
    const behind = style.backgroundColor === 'rgba(0, 0, 0, 0)' ? background :
      luminance(style.backgroundColor);
    const ratio = (Math.max(ink, behind) + 0.05) / (Math.min(ink, behind) + 0.05);
    check(ratio >= 4.5, 'contrast of ' + kind + ' parts', ratio.toFixed(2));
  }

  // The keyboard: a row is a stop of the Tab key; Enter shows it, the arrows move between rows.
  const allRows = rowsShown();
  allRows[0].row.focus();
  check(allRows.every((shown) => shown.row.tabIndex === 0) &&
    document.activeElement === allRows[0].row, 'every row takes the focus');
  const key = (name) => document.activeElement.dispatchEvent(
    new KeyboardEvent('keydown', { key: name, bubbles: true, cancelable: true }));
  key('ArrowDown');
  check(document.activeElement === allRows[1].row, 'the down arrow goes to the next row');
  key('Enter');
  check(heading() === 'Listing of ' + allRows[1].name, 'Enter shows the row focused', heading());

  // A refused token: a hex view of the bytes around it, the refused byte marked.
  const refusedCase = caseOf('REFUSED.BAS', {});
  rowsShown().find((shown) => shown.name === 'REFUSED.BAS').row.click();
  const position = Number(/Position: (\d+)/.exec(words(refusedCase.report))[1]);
  const refusedByte = fromBase64(refusedCase.input)[position - 2];
  const mark = document.querySelector('#hex-view mark.refused');
  check(mark !== null && Number.parseInt(mark.textContent, 16) === refusedByte &&
    /position \d+/.test(document.getElementById('explanation').textContent),
  'the refused byte is marked in the hex view', mark === null ? 'no mark' : mark.textContent);

  // Copy as text: the listing shown, LF line ends.
  shownRow.row.click();
  let copied = null;
  Object.defineProperty(navigator, 'clipboard',
    { value: { writeText: (text) => { copied = text; return Promise.resolve(); } } });
  document.getElementById('copy-listing').click();
  await pause();
  check(copied === listing.textContent && copied.length > 0, 'copy of the listing as text');

  // Step 4: one listing with LF line ends, then all of them in one zip archive.
  document.getElementById('line-end-lf').checked = true;
  const deciphered = caseOf(shownCase.name, { decipher: true }) || caseOf(shownCase.name, {});
  const lfListing = decoder.decode(fromBase64(deciphered.listing)).replace(/\r\n/g, '\n');
  shownRow.row.querySelector('button').click();
  const lfSaved = decoder.decode(saved[saved.length - 1]);
  check(lfSaved === lfListing, 'download with LF line ends of ' + shownCase.name);
  document.getElementById('line-end-crlf').checked = true;
  document.getElementById('download-all').click();
  const zip = saved[saved.length - 1];
  // The members of a zip archive by name, read through its local headers.
  const zipMembers = (archive) => {
    const found = new Map();
    const view = new DataView(archive.buffer);
    for (let at = 0; at + 30 <= archive.length && view.getUint32(at, true) === 0x04034B50;) {
      const size = view.getUint32(at + 18, true);
      const nameLength = view.getUint16(at + 26, true);
      const dataAt = at + 30 + nameLength + view.getUint16(at + 28, true);
      found.set(decoder.decode(archive.subarray(at + 30, at + 30 + nameLength)),
        archive.subarray(dataAt, dataAt + size));
      at = dataAt + size;
    }
    return found;
  };
  const members = zipMembers(zip);
  const listed = plain.map((testCase) => caseOf(testCase.name, { decipher: true }) || testCase)
    .filter((testCase) => testCase.listing !== null);
  check(members.size === listed.length, 'one zip member for each listing', members.size + ' members');
  for (const testCase of listed) {
    const member = members.get(testCase.listingName);
    check(member !== undefined && firstDifference(member, fromBase64(testCase.listing)) === -1,
      'zip member ' + testCase.listingName);
  }
  // The sample: a row of its own, its listing shown at once.
  document.getElementById('try-sample').click();
  for (let tries = 0; tries < 1000 && rowsShown().length === plain.length; tries++) await pause();
  const sampleCase = caseOf('DEMO.BAS', { decipher: true, codePage: 437 });
  const sampleText = decoder.decode(fromBase64(sampleCase.listing)).replace(/\r\n/g, '\n');
  check(rowsShown().length === plain.length + 1 && heading() === 'Listing of DEMO.BAS' &&
    listing.textContent === sampleText && listing.querySelector('a.line-reference') !== null,
  'the sample is added and shown', rowsShown().length + ' rows, ' + heading());

  // Step 5: text files tokenized. For each set of switches of the tool's /t runs, the list is
  // cleared, "Tokenize" and the switches set, and the texts dropped: every row says it went from
  // text to program and shows the tool's words with a sentence; its download is the tool's
  // program, and the listing shown is the program's as GW-BASIC lists it.
  const setSwitch = (id, on) => {
    const element = document.getElementById(id);
    element.checked = on;
    element.dispatchEvent(new Event('change'));
  };
  const setTokenizeSwitches = (options) => {
    setSwitch('option-tokenize', true);
    setSwitch('option-decipher', options.decipher === true);
    setSwitch('option-gwbasic', options.gwbasic === true);
    setSwitch('option-utf8-text', options.codePage !== undefined);
  };
  const dropFiles = async (cases) => {
    const before = rowsShown().length;
    const transfer = new DataTransfer();
    cases.forEach((testCase) => transfer.items.add(toFile(testCase)));
    document.getElementById('drop-zone').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
    for (let tries = 0; tries < 10000 && rowsShown().length < before + cases.length; tries++) {
      await pause();
    }
  };
  // What the sentence of each stop must speak of; the text line of the report is named in it.
  const kStopSentences = {
    'Direct statement in file': /does not begin with a line number/,
    'Overflow': /number beyond the largest/,
    'Character not in code page': /code page 437 does not have/,
  };
  const tokenizeGroups = new Map();
  for (const testCase of kTokenizeCases) {
    const key = JSON.stringify(testCase.options);
    if (!tokenizeGroups.has(key)) tokenizeGroups.set(key, []);
    tokenizeGroups.get(key).push(testCase);
  }
  const stopsSeen = new Set();
  for (const group of tokenizeGroups.values()) {
    document.getElementById('clear').click();
    setTokenizeSwitches(group[0].options);
    await dropFiles(group);
    check(rowsShown().length === group.length, 'a row for each text of ' +
      JSON.stringify(group[0].options), rowsShown().length + ' rows');
    for (const shown of rowsShown()) {
      const testCase = group.find((candidate) => candidate.name === shown.name);
      const title = 'tokenizing ' + caseTitle(testCase);
      const toolWords = words(testCase.report);
      check(shown.row.dataset.direction === 'tokenized' &&
        /^Tokenized/.test(shown.row.querySelector('.direction').textContent),
      'the row of ' + title + ' says the text was tokenized', shown.row.dataset.direction);
      check(shown.outcome === toolWords, 'page shows the outcome of ' + title,
        JSON.stringify(shown.outcome) + ' but the tool printed ' + JSON.stringify(toolWords));
      const button = shown.row.querySelector('button');
      shown.row.click();
      if (testCase.listing !== null) {
        check(/tokenized into the program/.test(shown.explanation) &&
          shown.explanation.includes(testCase.listingName),
        'page explains the outcome of ' + title, shown.explanation);
        check(!button.hidden && button.textContent === 'Download ' + testCase.listingName,
          'the row of ' + title + ' offers ' + testCase.listingName, button.textContent);
        button.click();
        const at = firstDifference(saved[saved.length - 1], fromBase64(testCase.listing));
        check(at === -1, 'download of ' + title + ' is the tool\'s program',
          'first difference at byte ' + at);
        const shownText = decoder.decode(fromBase64(testCase.shown)).replace(/\r\n/g, '\n');
        check(heading() === 'Listing of ' + testCase.listingName + ', tokenized from ' +
          testCase.name && listing.textContent === shownText,
        'page shows the listing of the program made from ' + title, heading() +
          ', first difference at character ' + firstDifference(listing.textContent, shownText));
      } else {
        const message = toolWords.split('\n')[0];
        const line = /Line: (\d+)/.exec(toolWords);
        stopsSeen.add(message);
        check(kStopSentences[message] !== undefined && kStopSentences[message].test(
          shown.explanation) && line !== null &&
          shown.explanation.includes('Line ' + line[1] + ' of the text'),
        'page explains the stop of ' + title, shown.explanation);
        check(button.hidden && listing.textContent === '(no listing)' &&
          document.getElementById('report').textContent === toolWords,
        'nothing to download or read for ' + title, listing.textContent);
      }
    }
  }
  check(Object.keys(kStopSentences).every((message) => stopsSeen.has(message)),
    'every stop was shown with its sentence', Array.from(stopsSeen).join(', '));

  // A program and a text dropped together with "Tokenize" on: the program is listed, the text
  // tokenized, and "Download all" saves both; with "Tokenize" off the text is refused again.
  document.getElementById('clear').click();
  const textCase = kTokenizeCases.find((testCase) => testCase.name === 'HELLO.ASC' &&
    same(testCase.options, { tokenize: true, codePage: 437 }));
  const programCase = caseOf('DEMO.BAS', {});
  setTokenizeSwitches(textCase.options);
  await dropFiles([programCase, textCase]);
  const mixed = rowsShown();
  check(mixed.length === 2 && mixed[0].row.dataset.direction === 'listed' &&
    /^Listed/.test(mixed[0].row.querySelector('.direction').textContent) &&
    mixed[0].outcome === words(programCase.report) &&
    mixed[1].row.dataset.direction === 'tokenized',
  'with Tokenize on a program is still listed', mixed.map((shown) => shown.outcome).join(' | '));
  document.getElementById('download-all').click();
  const both = zipMembers(saved[saved.length - 1]);
  check(both.size === 2 && firstDifference(both.get(programCase.listingName) || [],
    fromBase64(programCase.listing)) === -1 && firstDifference(both.get(textCase.listingName) ||
    [], fromBase64(textCase.listing)) === -1, 'the zip holds the listing and the program',
  Array.from(both.keys()).join(' '));
  setSwitch('option-tokenize', false);
  const refusedText = rowsShown()[1];
  check(refusedText.row.dataset.direction === 'listed' &&
    refusedText.row.dataset.outcome === 'not-tokenized' && /Tokenize/.test(refusedText.explanation),
  'with Tokenize off the text is no program, and the sentence names Tokenize',
  refusedText.explanation);

  const zipText = document.createElement('pre');
  zipText.id = 'zip';
  zipText.textContent = btoa(Array.from(zip, (byte) => String.fromCharCode(byte)).join(''));
  document.body.appendChild(zipText);
  finishTests();
})().catch((error) => {
  check(false, 'the page test runs', String(error && error.stack || error));
  finishTests();
});
