// toktxt: GW-BASIC programs saved in tokenized form into text listings, and listings back into
// programs, exactly as GW-BASIC lists and saves them: the TOKTXT library in WebAssembly, with the
// words of its tool. The same functions as the Python module toktxt: convert, annotate, tokenize
// and kind, bytes in and out as Uint8Array, and an exception class for each way a file gives no
// listing, whose message is the tool's.
//
// The module built with wasm SIMD (toktxt-simd.wasm) runs where the runtime validates SIMD, the
// one without (toktxt.wasm) elsewhere, as the page chooses; both write the same listings. Their
// bytes are read beside this file: with fetch in a browser (and by bundlers that follow
// `new URL(..., import.meta.url)`), from the file system in Node and Deno. Everything runs in the
// calling thread: each call converts one file, at once.
import createToktxtModule from './toktxt-module.js';

// A module of one function that returns i8x16.bitmask(i8x16.splat(0)), as the page tests for
// SIMD (web/toktxt_api.js): a runtime that validates it has wasm SIMD.
const kSimdProbe = new Uint8Array([
  0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, // "\0asm", version 1
  0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7f, // types: () -> i32
  0x03, 0x02, 0x01, 0x00, // functions: one, of type 0
  0x0a, 0x0a, 0x01, 0x08, 0x00, // code: one body of 8 bytes, no locals
  0x41, 0x00, 0xfd, 0x0f, 0xfd, 0x64, 0x0b, // i32.const 0, i8x16.splat, i8x16.bitmask, end
]);

/** Whether the module that runs is the one built with wasm SIMD. */
export const simd = WebAssembly.validate(kSimdProbe);

async function moduleBytes(address) {
  if (address.protocol === 'file:') {
    if (typeof Deno === 'object') return Deno.readFile(address);
    const { readFile } = await import(/* webpackIgnore: true */ /* @vite-ignore */
      'node:fs/promises');
    return new Uint8Array(await readFile(address));
  }
  const response = await fetch(address);
  if (!response.ok) throw new Error('toktxt: ' + address + ': ' + response.status);
  return new Uint8Array(await response.arrayBuffer());
}

const module = await createToktxtModule({
  wasmBinary: await moduleBytes(simd ? new URL('./toktxt-simd.wasm', import.meta.url) :
    new URL('./toktxt.wasm', import.meta.url)),
});

// The switches of a call (bindings/toktxt_c.h).
const kFix = 1;
const kProtected = 2;
const kGwbasic = 4;
const kLf = 8;
const kSpans = 16;
const kCharacterOffsets = 32;
const kReferences = 64;
const kFixAdvice = 4; // the bit of the result's warnings for "Try again with the /F switch"

const decoder = new TextDecoder('utf-8');
const encoder = new TextEncoder();

function cString(address) {
  const heap = module.HEAPU8;
  let end = address;
  while (heap[end] !== 0) end++;
  return decoder.decode(heap.subarray(address, end));
}

// The fields of a result, by name: every one is a 32-bit word in wasm32, in the order that the
// library tells.
const kFields = new Map(cString(module._toktxt_result_fields()).split(' ').map((field, index) => {
  const [name, type] = field.split(':');
  return [name, { index, type }];
}));

/** The kinds of the parts of a listing (Span.kind), in the library's order. */
export const spanKinds = Object.freeze((() => {
  const names = [];
  for (let address; (address = module._toktxt_span_kind_name(names.length)) !== 0;) {
    names.push(cString(address));
  }
  return names;
})());

// What one call gave, copied out of the module's memory; the result is released.
function takeResult(address) {
  if (address === 0) throw new RangeError('toktxt: the module could not allocate its result');
  try {
    const words = new DataView(module.HEAPU8.buffer, address, kFields.size * 4);
    const field = (name) => {
      const { index, type } = kFields.get(name);
      return type === 'int32' ? words.getInt32(index * 4, true) :
        words.getUint32(index * 4, true);
    };
    const text = (name) => cString(field(name));
    const size = field('size');
    const referenceCount = field('missing_line_reference_count');
    const references = new Uint16Array(module.HEAPU8.buffer, field('missing_line_references'),
      referenceCount);
    const spanCount = field('span_count');
    const spanNumbers = new Uint32Array(module.HEAPU8.buffer, field('spans'), spanCount * 3);
    const spans = [];
    for (let i = 0; i < spanCount; i++) {
      spans.push({ offset: spanNumbers[3 * i], length: spanNumbers[3 * i + 1],
        kind: spanKinds[spanNumbers[3 * i + 2]] });
    }
    const messages = text('messages');
    return {
      outcome: text('outcome'),
      kind: text('kind'),
      hint: text('hint'),
      data: module.HEAPU8.slice(field('bytes'), field('bytes') + size),
      messages: messages === '' ? [] : messages.slice(0, -1).split('\n'),
      sentence: text('sentence'),
      warnings: field('warnings'),
      lines: field('lines'),
      position: field('position'),
      unknownTokens: field('unknown_tokens'),
      firstUnknownPosition: field('first_unknown_position'),
      damaged: field('damaged') !== 0,
      repaired: field('repaired') !== 0,
      deciphered: field('deciphered') !== 0,
      missingLineReferences: Array.from(references),
      spans,
      textLine: field('text_line'),
    };
  } finally {
    module._toktxt_release(address);
  }
}

// Runs `use` with the address of a copy of `bytes` in the module's memory.
function withBytes(bytes, use) {
  const address = module._malloc(bytes.length + 1);
  if (address === 0) throw new RangeError('toktxt: the module could not allocate ' + bytes.length);
  try {
    module.HEAPU8.set(bytes, address);
    return use(address);
  } finally {
    module._free(address);
  }
}

/** A file that gives no listing or program: its message is the tool's, one line for each it
 * prints. */
export class ToktxtError extends Error {
  constructor(messages, sentence = '', outcome = '') {
    super(messages.join('\n'));
    this.name = new.target.name;
    /** The tool's lines. */
    this.messages = messages;
    /** What it means and what to try, in a plain sentence (as the browser page says it). */
    this.sentence = sentence;
    /** The tool's code for what became of the file ("not-tokenized", "protected", ...). */
    this.outcome = outcome;
  }
}
/** An empty file: no program in it. */
export class EmptyFile extends ToktxtError {}
/** A file that is no tokenized GW-BASIC program: "no Binary GWBasic file", and a line on what it
 * looks like (`hint`) where its bytes tell; `kind` as kind() tells it. */
export class NotAProgram extends ToktxtError {}
/** A program saved protected, converted without `protected`: "File is protected". */
export class ProtectedProgram extends ToktxtError {}
/** A byte that no program holds there: "Error in file" and its `position` (one past the byte);
 * `damaged` when the file shows a text-mode transfer that `fix` may undo. */
export class RefusedToken extends ToktxtError {}
/** A program that ends before its end mark: the failure report, and the `listing` of its whole
 * lines before the missing bytes, `lines` of them. */
export class CutShort extends ToktxtError {}
/** A file longer than 65,535 bytes that starts as a program does. */
export class TooLong extends ToktxtError {}
/** A text line that stops the tokenizer: the tool's reason and "Line: N"; `line` from 1. */
export class TokenizeStopped extends ToktxtError {}
/** A code page without a character map in the library: "Unknown code page: N"; `codePage`. */
export class UnknownCodePage extends ToktxtError {}

// The exception class of each code of front/outcome.h that gives no listing or program.
const kErrors = {
  'empty': EmptyFile,
  'not-tokenized': NotAProgram,
  'protected': ProtectedProgram,
  'refused-token': RefusedToken,
  'end-of-input': CutShort,
  'too-long': TooLong,
  'stopped': TokenizeStopped,
};

function bytesOf(data, what) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError('toktxt: ' + what + ' must be a Uint8Array, an ArrayBuffer or a view of one');
}

// The character maps made so far, by code page: made once each, the first time a call asks.
const maps = new Map();

function mapOf(codePage) {
  if (codePage === undefined || codePage === null) return 0;
  if (typeof codePage !== 'number' || !Number.isInteger(codePage)) {
    throw new TypeError('toktxt: codePage must be an integer');
  }
  let map = maps.get(codePage);
  if (map === undefined) {
    map = codePage > 0 && codePage < 2 ** 31 ? module._toktxt_map_new(codePage) : 0;
    if (map === 0) {
      const refused = withBytes(encoder.encode(String(codePage) + '\0'),
        (address) => takeResult(module._toktxt_unknown_code_page(address)));
      const error = new UnknownCodePage(refused.messages, '', refused.outcome);
      error.codePage = codePage;
      throw error;
    }
    maps.set(codePage, map);
  }
  return map;
}

function flagsOf(options) {
  return (options.fix ? kFix : 0) | (options.protected ? kProtected : 0) |
    (options.gwbasic ? kGwbasic : 0) | (options.lf ? kLf : 0);
}

function listingOf(data, codePage) {
  return codePage === undefined || codePage === null ? data : decoder.decode(data);
}

function raiseFor(result, codePage) {
  const error = new kErrors[result.outcome](result.messages, result.sentence, result.outcome);
  if (error instanceof NotAProgram) {
    error.kind = result.kind;
    error.hint = result.hint === '' ? null : result.hint;
  } else if (error instanceof RefusedToken) {
    error.position = result.position;
    error.damaged = (result.warnings & kFixAdvice) !== 0;
  } else if (error instanceof CutShort) {
    error.listing = listingOf(result.data, codePage);
    error.lines = result.lines;
  } else if (error instanceof TokenizeStopped) {
    error.line = result.textLine;
  }
  throw error;
}

function converted(data, options, more) {
  const program = bytesOf(data, 'data');
  const map = mapOf(options.codePage);
  const flags = flagsOf(options);
  const result = withBytes(program, (address) => takeResult(
    module._toktxt_convert(address, program.length, flags | more, map)));
  if (result.outcome !== 'converted') raiseFor(result, options.codePage);
  const outcome = {
    kind: result.kind,
    lines: result.lines,
    damaged: result.damaged,
    repaired: result.repaired,
    deciphered: result.deciphered,
    unknownTokens: result.unknownTokens,
    firstUnknownPosition: result.firstUnknownPosition === 0 ? null : result.firstUnknownPosition,
    missingLineReferences: null,
    warnings: result.messages,
  };
  // The missing line references take a decoding of their own, a few times the conversion's
  // time: found the first time they are read, from a copy of the program.
  let source = program.slice();
  let references = null;
  Object.defineProperty(outcome, 'missingLineReferences', {
    enumerable: true,
    get() {
      if (references === null) {
        const copy = source;
        references = withBytes(copy, (address) => takeResult(
          module._toktxt_convert(address, copy.length, flags | kReferences, map)))
          .missingLineReferences;
        source = null;
      }
      return references;
    },
  });
  return { result, outcome: Object.freeze(outcome) };
}

/** The listing of a tokenized GW-BASIC program, as the tool writes it, and its outcome. */
export function convert(data, options = {}) {
  const { result, outcome } = converted(data, options, 0);
  return { listing: listingOf(result.data, options.codePage), outcome };
}

/** convert() with the parts of the listing too, as spans that cover it in order. */
export function annotate(data, options = {}) {
  const { result, outcome } = converted(data, options, kSpans | kCharacterOffsets);
  return { listing: listingOf(result.data, options.codePage), spans: result.spans, outcome };
}

/** The tokenized program of a text listing (the tool's /T). */
export function tokenize(text, options = {}) {
  let codePage = options.codePage;
  let source;
  if (typeof text === 'string') {
    source = encoder.encode(text);
    if (codePage === undefined || codePage === null) codePage = 437;
  } else {
    source = bytesOf(text, 'text');
  }
  const map = mapOf(codePage);
  const flags = (options.protected ? kProtected : 0) | (options.gwbasic ? kGwbasic : 0);
  const result = withBytes(source, (address) => takeResult(
    module._toktxt_tokenize(address, source.length, flags, map)));
  if (result.outcome !== 'tokenized') raiseFor(result, codePage);
  return result.data;
}

/** What kind of file the bytes are, and the tool's hint line on a file that is no program. */
export function kind(data) {
  const bytes = bytesOf(data, 'data');
  const result = withBytes(bytes, (address) => takeResult(module._toktxt_kind(address, bytes.length)));
  return { kind: result.kind, hint: result.hint === '' ? null : result.hint };
}
