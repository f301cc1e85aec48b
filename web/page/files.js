// The page's files, the first of its scripts (web/build.sh joins them into page.js, in the order
// of its list): what each file given is and what became of it, the options it is converted with,
// its output's name and bytes, the names and sentences the page shows of it. Defines the global
// toktxtPage, through which the page's scripts reach each other: each adds to it what the others
// use of it, and takes theirs from it when it calls them, so that it may call what a later
// script adds. Beside the functions toktxtPage holds the state they share: `chosen`, the entry
// shown in the reader, and `shown`, what the reader shows of it (reader.js), and `generation`,
// the count of the times the list was cleared (intake.js).
//
// The page as a whole: files, folders and ZIP files dropped or chosen are read in the browser
// and each program in them is converted by toktxt.convert as the tool converts it (protected
// ones deciphered), each text listing tokenized by toktxt.tokenize and shown as the program made;
// nothing is sent anywhere. The files are taken in slices of a few milliseconds (intake.js), so
// that the page answers while thousands come; the list draws only the rows in sight (list.js).
// The listing of the file chosen is shown with its parts told apart (reader.js, lines.js); the
// options and saving are options.js's.
(function (global) {
  'use strict';

  const byId = (id) => document.getElementById(id);
  const kDefaultCodePage = 437;
  const kSlice = 12;  // ms of work before the page gives the browser its turn
  const utf8 = new TextDecoder('utf-8');
  const strictUtf8 = new TextDecoder('utf-8', { fatal: true });

  // One entry per file: {path, name, folder, bytes, word, kind, result, ...}, kind 'program' (a
  // tokenized program, listed), 'text' (a text listing, tokenized) or 'other'; word what became
  // of it, in one word: Listed, Tokenized, Deciphered, Repaired, Damaged, Not a program.
  const entries = [];
  const byPath = new Map();  // entry.path -> the entry: paths are told apart exactly
  const upperPaths = new Set();  // every path in upper case: no output takes one of them

  // Gives the browser its turn: resolves in a task of its own.
  const pause = () => new Promise((resolve) => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(0);
  });

  // Whether the option of the tool's switch `name` is on (options.js makes their boxes).
  // Protected programs are always deciphered for reading (/P).
  function switchOn(name) {
    const box = byId('option-' + name);
    return box !== null && box.checked;
  }
  function selectedCodePage() {
    return Number(byId('option-code-page').value) || kDefaultCodePage;
  }
  function listOptions(entry, extra) {
    return Object.assign({ name: entry.name, decipher: true, gwbasic: switchOn('gwbasic'),
      fix: switchOn('fix') || entry.repaired === true }, extra);
  }

  // ---- What a file is, and what became of it.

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
  // A text listing that the tool tokenizes (toktxt.tokenize's outcome "tokenized", the word
  // Tokenized; process gives a text that word before it tokenizes it, to name its program).
  const isTokenizedText = (entry) => entry.kind === 'text' && entry.word === 'Tokenized';

  // The output's name, in the entry's folder: the listing's name the tool derives (GAME.BAS ->
  // GAME.ASC), or the program's (GAME.ASC -> GAME.BAS); never the name of a file of the list in
  // that folder, its own input's among them, nor of another output (`taken`, upper case paths).
  function outputName(entry, taken) {
    const wanted = isTokenizedText(entry) ? toktxt.programName(entry.name) :
      toktxt.listingName(entry.name);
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

  // Loads one more of the page's scripts (archive.js, search.js, ...).
  function loadScript(name) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = name;
      script.onload = resolve;
      script.onerror = () => reject(new Error('could not load ' + name));
      document.head.appendChild(script);
    });
  }

  global.toktxtPage = {
    chosen: null,
    shown: null,
    byId, kSlice, kDefaultCodePage, utf8, pause, loadScript, entries, byPath, upperPaths,
    selectedCodePage, listOptions, textOptions, process, hasListing, hasOutput, isTokenizedText,
    outputName, outputBytes, shownName, safePath, explanation, outcomeWords,
  };
})(globalThis);
