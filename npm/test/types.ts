// Checked by tsc (npm/test.sh), never run: the declarations give each call's result its type.
import { annotate, convert, CutShort, kind, NotAProgram, simd, Span, tokenize, ToktxtError }
  from 'toktxt';

declare const bytes: Uint8Array;
declare const options: { codePage?: number | null };

const asBytes: Uint8Array = convert(bytes).listing;
const asBytesToo: Uint8Array = convert(bytes, { protected: true, fix: true, lf: true }).listing;
const asText: string = convert(bytes, { codePage: 437 }).listing;
const either: Uint8Array | string = convert(bytes, options).listing;
const lines: number = convert(bytes).outcome.lines;
const references: number[] = convert(bytes).outcome.missingLineReferences;
const first: number | null = convert(bytes).outcome.firstUnknownPosition;
const spans: Span[] = annotate(bytes, { codePage: 850 }).spans;
const text: string = annotate(bytes, { codePage: 850 }).listing;
const program: Uint8Array = tokenize('10 PRINT 1\r\n', { protected: true, gwbasic: true });
const fromBytes: Uint8Array = tokenize(asBytes, { codePage: 437 });
const told: string | null = kind(bytes).hint;
const runs: boolean = simd;
try {
  convert(bytes);
} catch (error) {
  if (error instanceof NotAProgram) {
    const hint: string | null = error.hint;
    const words: string[] = error.messages;
  } else if (error instanceof CutShort) {
    const part: Uint8Array | string = error.listing;
  } else if (error instanceof ToktxtError) {
    const sentence: string = error.sentence;
  }
}
// @ts-expect-error: a listing with a code page is a string, not bytes
const wrong: Uint8Array = convert(bytes, { codePage: 437 }).listing;
// @ts-expect-error: convert takes bytes, not a string
convert('10 PRINT 1');
