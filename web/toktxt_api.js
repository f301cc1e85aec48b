// The global toktxt: toktxt.ready, toktxt.convert(bytes, options), toktxt.tokenize(bytes,
// options), toktxt.textListing(bytes, options), toktxt.kind(bytes), toktxt.dosText(bytes),
// toktxt.codePages, toktxt.switches, toktxt.switchLabels, toktxt.listingName(name),
// toktxt.programName(name), toktxt.simd. Appended inside the wrapper of toktxt.js, after the modules' factory, which is the
// same for the module built with wasm SIMD (toktxt-simd.wasm) and the one without (toktxt.wasm).
(function (global, createModule) {
  'use strict';

  // A module of one function that returns i8x16.bitmask(i8x16.splat(0)): a browser that
  // validates it has wasm SIMD, and gets the module built with it.
  const kSimdProbe = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // "\0asm", version 1
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7f, // types: () -> i32
    0x03, 0x02, 0x01, 0x00, // functions: one, of type 0
    0x0a, 0x0a, 0x01, 0x08, 0x00, // code: one body of 8 bytes, no locals
    0x41, 0x00, 0xfd, 0x0f, 0xfd, 0x64, 0x0b, // i32.const 0, i8x16.splat, i8x16.bitmask, end
  ]);
  const simd = typeof WebAssembly === 'object' && WebAssembly.validate(kSimdProbe);
  const kModuleFile = simd ? 'toktxt-simd.wasm' : 'toktxt.wasm';
  // Where toktxt.js came from: the module files lie beside it.
  const here = global.document && global.document.currentScript ?
    global.document.currentScript.src : '';

  function fromBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The bytes of the module that runs: given by the one that loads toktxt.js
  // (globalThis.toktxtModules, {file name: bytes}, as in node), fetched beside toktxt.js, or, in a
  // page opened from a folder, where browsers fetch nothing, loaded as the script of its bytes.
  function moduleBytes() {
    const given = global.toktxtModules && global.toktxtModules[kModuleFile];
    if (given) return Promise.resolve(given);
    const address = new URL(kModuleFile, here || global.location.href);
    if (address.protocol !== 'file:') {
      return fetch(address).then((response) => {
        if (!response.ok) throw new Error(kModuleFile + ': ' + response.status);
        return response.arrayBuffer();
      });
    }
    return new Promise((resolve, reject) => {
      const script = global.document.createElement('script');
      script.src = address.href + '.js';
      script.onload = () => {
        const bytes = fromBase64(global.toktxtModuleBase64);
        delete global.toktxtModuleBase64;
        script.remove();
        resolve(bytes);
      };
      script.onerror = () => reject(new Error('could not load ' + script.src));
      global.document.head.appendChild(script);
    });
  }

  // The bits of the flags word: one for each switch of the tool's option words that the page
  // has ({fix, decipher, gwbasic, ...}), and spans; filled in when ready.
  const kFlags = {};
  // The names of the library's SpanKind and FileLook values, in their order, from the module's
  // words (front/outcome.h) when ready.
  const kSpanKinds = [];
  const kLooks = [];
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');
  let module = null;

  // Runs `use` with a NUL-ended copy of `bytes` in the module's memory.
  function withBytes(bytes, use) {
    const address = module._malloc(bytes.length + 1);
    try {
      module.HEAPU8.set(bytes, address);
      module.HEAPU8[address + bytes.length] = 0;
      return use(address);
    } finally {
      module._free(address);
    }
  }

  function copyOut(address, size) {
    return module.HEAPU8.slice(address, address + size);
  }

  function cString(address) {
    const heap = module.HEAPU8;
    let end = address;
    while (heap[end] !== 0) end++;
    return decoder.decode(heap.subarray(address, end));
  }

  function requireModule() {
    if (module === null) throw new Error('toktxt is not loaded yet: wait for toktxt.ready');
  }

  // Calls the module's `entry` (convert or tokenize) on `bytes` with the bits of `flagTable`
  // that `given` sets, its code page (0 without one) and its file name (`defaultName` without
  // one); returns the module's result. Throws a RangeError for a code page it does not know.
  function callModule(entry, bytes, given, flagTable, defaultName) {
    requireModule();
    let flags = 0;
    for (const name of Object.keys(flagTable)) {
      if (given[name]) flags |= flagTable[name];
    }
    const codePage = given.codePage === undefined || given.codePage === null ?
      0 : Number(given.codePage);
    const name = given.name === undefined ? defaultName : String(given.name);
    const text = (value) => encoder.encode(value === undefined || value === null ? '' : String(value));
    const result = withBytes(encoder.encode(name), (nameAddress) =>
      withBytes(text(given.path), (pathAddress) =>
        withBytes(text(given.output), (outputAddress) =>
          withBytes(bytes, (address) => module[entry](address, bytes.length, flags, codePage,
            nameAddress, pathAddress, outputAddress)))));
    if (result === 0) throw new RangeError('Unknown code page: ' + given.codePage);
    return result;
  }

  // Runs `entry` as callModule does and reads what each of its results holds before releasing
  // it: {outcome, [output]: the bytes the tool writes, report: the tool's console output,
  // sentence, json}, and what `more(result)` reads of it.
  function readResult(entry, bytes, options, defaultName, output, more) {
    const result = callModule(entry, bytes, options, kFlags, defaultName);
    try {
      return Object.assign({
        outcome: cString(module._toktxt_outcome(result)),
        [output]: copyOut(module._toktxt_listing(result), module._toktxt_listing_size(result)),
        report: decoder.decode(
          copyOut(module._toktxt_report(result), module._toktxt_report_size(result))),
        sentence: cString(module._toktxt_sentence(result)),
        json: cString(module._toktxt_json(result)),
      }, more ? more(result) : {});
    } finally {
      module._toktxt_release(result);
    }
  }

  const toktxt = {
    // Resolves to toktxt once the WebAssembly module is running.
    ready: null,

    // The DOS code pages built into the library, whose characters a listing can be shown in,
    // filled in when ready.
    codePages: [],

    // Whether the module that runs is the one built with wasm SIMD.
    simd,

    // The names of the listing switches of convert's options, in the tool's order ("fix",
    // "decipher", "gwbasic"), filled in when ready.
    switches: [],

    // The page's words for each switch of toktxt.switches, from the tool's option words:
    // {fix: {label, tokenizing}, ...}, label the checkbox's label with its slash form ("... (/F)"),
    // tokenizing what the switch does to a text file with "Tokenize" on (empty: nothing of its
    // own). Filled in when ready.
    switchLabels: {},

    // Converts one file as the tool does. `bytes`: a Uint8Array of the file. `options`:
    // {fix, decipher, gwbasic, codePage, name, path, output, spans}, all optional: /F, /P, /L,
    // /U:nnn (no codePage: bytes as stored), the file name the report shows ("PROGRAM.BAS"
    // without one), its path in the JSON object (the name without one), the listing's name the
    // report gives (without one the name the tool derives), and whether to tell the parts of the
    // listing.
    // Returns {outcome, listing, report, sentence, warnings, lines, position, spans, damaged,
    // droppedReturns, json}: json the file's object of the tool's JSON report (--json); outcome,
    // the tool's code for what became of the file, one of "converted",
    // "empty", "protected", "not-tokenized", "refused-token", "end-of-input", "too-long";
    // listing a Uint8Array, the bytes the tool writes into the listing file (empty when it
    // leaves none); report the console output of the tool's run without an output name, CR LF
    // lines as the tool writes them; sentence the page's plain sentence on it; warnings the bits
    // of the closing report's warnings (1 corrupt, 2 unknown tokens, 4 the advice to try /F);
    // lines the line records decoded completely; position the
    // read position where decoding stopped (for "refused-token" the one its report prints, one
    // past the refused byte); spans, with the option spans, the parts of the listing in order,
    // {offset, length, kind} in bytes of the listing, kind one of kSpanKinds (else an empty
    // array); damaged whether the file shows the damage of a CR LF transfer (which /F undoes);
    // droppedReturns the CR bytes /F took out. Throws a RangeError for a code page that this
    // build does not know.
    convert(bytes, options) {
      return readResult('_toktxt_convert', bytes, options || {}, 'PROGRAM.BAS', 'listing',
        (result) => {
          const spans = [];
          const spanCount = module._toktxt_span_count(result);
          const numbers = new Uint32Array(module.HEAPU8.buffer, module._toktxt_spans(result),
            spanCount * 3);
          for (let i = 0; i < spanCount; i++) {
            spans.push({ offset: numbers[3 * i], length: numbers[3 * i + 1],
              kind: kSpanKinds[numbers[3 * i + 2]] });
          }
          return {
            warnings: module._toktxt_warnings(result),
            lines: module._toktxt_lines(result),
            position: module._toktxt_position(result),
            spans,
            damaged: module._toktxt_damaged(result) === 1,
            droppedReturns: module._toktxt_dropped_returns(result),
          };
        });
    },

    // Tokenizes one text listing as the tool does with /t. `bytes`: a Uint8Array of the text.
    // `options`: {protect, gwbasic, codePage, name, path, output}, all optional: /P, /L, /U:nnn
    // (no codePage: the text's bytes as they are), the file name the report shows
    // ("PROGRAM.ASC" without one), path and output as for convert (the program's name).
    // Returns {outcome, program, report, sentence, line, json}: outcome "tokenized" or
    // "stopped"; program a Uint8Array, the bytes the tool writes into the program file (empty
    // when it writes none); report the tool's console output, CR LF lines; sentence the page's
    // plain sentence on it; line the text line (from 1) that stopped it, else 0.
    // Throws a RangeError for a code page that this build does not know.
    tokenize(bytes, options) {
      // The module reads the switches the tool's /T reads; protect is the switch decipher (/P).
      const given = Object.assign({}, options || {});
      if (given.protect !== undefined) given.decipher = given.protect;
      return readResult('_toktxt_tokenize', bytes, given, 'PROGRAM.ASC', 'program',
        (result) => ({ line: module._toktxt_text_line(result) }));
    },

    // The listing of a text file as the tool copies a text found by -r into the -d folder: its
    // lines up to its end-of-file mark, CR LF lines, with codePage each byte as that code page
    // shows it. `options`: {codePage, name, path, output} as for convert. Returns {outcome
    // ("copied"), listing, report, sentence, json}.
    textListing(bytes, options) {
      return readResult('_toktxt_text_listing', bytes, options || {}, 'PROGRAM.BAS', 'listing');
    },

    // What a file is by its bytes, as the tool tells it: {kind, look, hint}, kind the JSON
    // report's word ("program", "protected", "text", "quickbasic", "bsave", "jpeg",
    // "wordperfect", "utf16", "other"), look what the first bytes of another file show
    // ("unknown", "zip", "executable", "program-kind-byte"), hint the line the tool prints on it
    // (empty when none).
    kind(bytes) {
      requireModule();
      const found = withBytes(bytes, (address) => module._toktxt_kind(address, bytes.length));
      const kind = found & 0xFF;
      const look = found >> 8;
      return { kind: cString(module._toktxt_kind_word(kind)), look: kLooks[look],
        hint: cString(module._toktxt_hint_line(kind, look)) };
    },

    // The file's object of the tool's JSON report for a file at `path` that could not be read
    // (its kind null), `why` its message; with `summary` it counts in summaryJson.
    unreadJson(path, why, summary) {
      requireModule();
      return withBytes(encoder.encode(String(path)), (pathAddress) =>
        withBytes(encoder.encode(String(why)), (whyAddress) =>
          cString(module._toktxt_unread_json(pathAddress, whyAddress, summary ? kFlags.summary : 0))));
    },

    // The closing object of the tool's JSON report: the counts of the files whose objects were
    // made with the option `summary` since the last call (which starts them anew).
    summaryJson() {
      requireModule();
      return cString(module._toktxt_summary_json());
    },

    // Bytes of DOS code page `codePage` (437 without one) as text: a name written on DOS.
    dosText(bytes, codePage) {
      requireModule();
      return withBytes(bytes, (address) => {
        const text = module._toktxt_dos_text(address, bytes.length, codePage || 437);
        if (text === 0) throw new RangeError('Unknown code page: ' + codePage);
        return cString(text);
      });
    },

    // The listing's file name that the tool derives from a program's name: GAME.BAS -> GAME.ASC.
    listingName(name) {
      requireModule();
      return withBytes(encoder.encode(String(name)),
        (address) => cString(module._toktxt_listing_name(address, 0)));
    },

    // The program's file name that the tool's /t derives from a text's name: GAME.ASC ->
    // GAME.BAS.
    programName(name) {
      requireModule();
      return withBytes(encoder.encode(String(name)),
        (address) => cString(module._toktxt_listing_name(address, 1)));
    },
  };

  toktxt.ready = moduleBytes().then((bytes) => createModule({ wasmBinary: bytes }))
    .then((instance) => {
    module = instance;
    const list = (which) => cString(module._toktxt_list(which)).split(' ');
    kSpanKinds.push(...list(0));
    kLooks.push(...list(1));
    toktxt.codePages.push(...list(2).map(Number));
    for (let i = 0; i < module._toktxt_switch_count(); i++) {
      const name = cString(module._toktxt_switch_name(i));
      toktxt.switches.push(name);
      toktxt.switchLabels[name] = {
        label: cString(module._toktxt_switch_label(i)),
        tokenizing: cString(module._toktxt_switch_tokenizing(i)),
      };
      kFlags[name] = 1 << i;
    }
    kFlags.spans = module._toktxt_spans_flag();
    kFlags.summary = module._toktxt_summary_flag();
    return toktxt;
  });
  global.toktxt = toktxt;
})(globalThis, createToktxtModule);
