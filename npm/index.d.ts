// toktxt: GW-BASIC programs saved in tokenized form into text listings, and listings back into
// programs, exactly as GW-BASIC lists and saves them: the TOKTXT library in WebAssembly, with the
// words of its tool. The same functions as the Python module toktxt.

/** The bytes of a file: a Uint8Array (a Node Buffer is one), an ArrayBuffer or a view of one. */
export type Bytes = Uint8Array | ArrayBuffer | ArrayBufferView;

/** The tool's switches for a listing. */
export interface ConvertOptions {
  /** Undo the damage of a text-mode transfer (a CR put before every LF) where the file shows it
   * (/F). */
  fix?: boolean;
  /** Decipher a program saved protected (/P); without it one throws ProtectedProgram. */
  protected?: boolean;
  /** List as GW-BASIC's LIST does (/L). */
  gwbasic?: boolean;
  /** Give the listing as a string, its characters those of this DOS code page (/U:nnn; 437 is the
   * IBM PC's own); without it the listing's bytes as stored. */
  codePage?: number | null;
  /** End lines in LF instead of CR LF (--lf). */
  lf?: boolean;
}

/** The tool's switches for tokenizing (/T). */
export interface TokenizeOptions {
  /** Write the protected form (/P). */
  protected?: boolean;
  /** Read the text as GW-BASIC reads typed text (/L): ELSE always gets a colon of its own in
   * front, WHILE always a + token behind. */
  gwbasic?: boolean;
  /** The text is UTF-8, each character taken back to its byte in this DOS code page (/U:nnn). A
   * string is read so, through code page 437 when none is given; bytes without a code page are
   * the program's bytes as they are. */
  codePage?: number | null;
}

/** What the conversion of a program found, as the tool's JSON report tells it. */
export interface Outcome {
  /** "program", or "protected" for a program saved protected. */
  kind: 'program' | 'protected';
  /** The line records decoded. */
  lines: number;
  /** The file shows the damage of a text-mode transfer and was converted without fix: the tool's
   * "ATTENTION: File is corrupt". */
  damaged: boolean;
  /** fix took the CR bytes of such a transfer out. */
  repaired: boolean;
  /** A protected program deciphered. */
  deciphered: boolean;
  /** Keyword tokens that GW-BASIC does not have, left out of the listing. */
  unknownTokens: number;
  /** The position (from 1) of the first of them; null when there is none. */
  firstUnknownPosition: number | null;
  /** The line numbers that statements refer to (GOTO, GOSUB, THEN, ...) and that no line of the
   * program has, ascending. */
  missingLineReferences: number[];
  /** The tool's warning lines, as it prints them after "converted into". */
  warnings: string[];
}

/** A listing's bytes, or with a code page its text: a string when the options surely hold a code
 * page, a Uint8Array when they surely hold none, else either. */
export type Listing<O> = O extends { codePage: number }
  ? string
  : 'codePage' extends keyof O
    ? O[keyof O & 'codePage'] extends undefined | null
      ? Uint8Array
      : Uint8Array | string
    : Uint8Array;

export interface Conversion<L = Uint8Array | string> {
  listing: L;
  outcome: Outcome;
}

export type SpanKind =
  | 'line-number'
  | 'keyword'
  | 'line-reference'
  | 'constant'
  | 'string'
  | 'comment'
  | 'data'
  | 'text';

/** A part of a listing: `length` bytes from byte `offset` on (characters of a string listing). */
export interface Span {
  offset: number;
  length: number;
  kind: SpanKind;
}

export interface Annotation<L = Uint8Array | string> extends Conversion<L> {
  /** The parts of the listing in order: they cover it, with no gap and no overlap. */
  spans: Span[];
}

export type FileKindWord =
  | 'program'
  | 'protected'
  | 'text'
  | 'quickbasic'
  | 'bsave'
  | 'jpeg'
  | 'wordperfect'
  | 'utf16'
  | 'other';

export interface Kind {
  /** The tool's JSON report's word for the file's kind. */
  kind: FileKindWord;
  /** The tool's line on what a file that is no program looks like, or null. */
  hint: string | null;
}

/** The listing of a tokenized GW-BASIC program, as the tool writes it, and its outcome. Throws
 * EmptyFile, NotAProgram, ProtectedProgram, RefusedToken, CutShort or TooLong for a file that
 * gives no listing, UnknownCodePage for a code page without a map. */
export function convert<O extends ConvertOptions = {}>(data: Bytes, options?: O):
  Conversion<Listing<O>>;

/** convert() with the parts of the listing too. */
export function annotate<O extends ConvertOptions = {}>(data: Bytes, options?: O):
  Annotation<Listing<O>>;

/** The tokenized program of a text listing, the bytes of the file GW-BASIC saves (the tool's
 * /T). Throws TokenizeStopped at a line that cannot be tokenized. */
export function tokenize(text: Bytes | string, options?: TokenizeOptions): Uint8Array;

/** What kind of file the bytes are, as the tool judges what an archive holds. */
export function kind(data: Bytes): Kind;

/** Whether the module that runs is the one built with wasm SIMD. */
export const simd: boolean;

/** The kinds of the parts of a listing, in the library's order. */
export const spanKinds: readonly SpanKind[];

/** A file that gives no listing or program: its message is the tool's, one line for each it
 * prints. */
export class ToktxtError extends Error {
  /** The tool's lines. */
  messages: string[];
  /** What it means and what to try, in a plain sentence. */
  sentence: string;
  /** The tool's code for what became of the file ("not-tokenized", "protected", ...). */
  outcome: string;
}
/** An empty file: no program in it. */
export class EmptyFile extends ToktxtError {}
/** "no Binary GWBasic file", and a line on what the file looks like where its bytes tell. */
export class NotAProgram extends ToktxtError {
  kind: FileKindWord;
  hint: string | null;
}
/** A program saved protected, converted without `protected`: "File is protected". */
export class ProtectedProgram extends ToktxtError {}
/** "Error in file" and its position. */
export class RefusedToken extends ToktxtError {
  /** The position the tool prints, one past the refused byte. */
  position: number;
  /** The file shows a text-mode transfer that `fix` may undo ("Try again with the /F switch"). */
  damaged: boolean;
}
/** A program that ends before its end mark. */
export class CutShort extends ToktxtError {
  /** The listing's whole lines before the missing bytes (a string with a code page). */
  listing: Uint8Array | string;
  /** The line records decoded completely. */
  lines: number;
}
/** A file longer than 65,535 bytes that starts as a program does. */
export class TooLong extends ToktxtError {}
/** A text line that stops the tokenizer ("Line buffer overflow", "Syntax error", ...). */
export class TokenizeStopped extends ToktxtError {
  /** That line of the text, from 1. */
  line: number;
}
/** "Unknown code page: N". */
export class UnknownCodePage extends ToktxtError {
  codePage: number;
}
