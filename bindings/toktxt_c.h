/* TOKTXT's C interface: the library and the tool's words behind plain C functions, for languages
 * that call C rather than C++: the Python module loads it with ctypes (python/toktxt/_native.py),
 * the npm package calls it in WebAssembly (npm/index.js). One call does one conversion,
 * tokenization or kind test, and gives a result that lives until toktxt_release: its outcome,
 * its bytes, the tool's console lines and the counts, each a field of toktxt_result.
 *
 * Like the library, it reads no file, writes to no console and keeps nothing between calls:
 * calls may run side by side on any number of threads. A character map (toktxt_map_new) is made
 * once by the caller and read by any number of calls, also side by side.
 */
#ifndef TOKTXT_C_H_
#define TOKTXT_C_H_

#include <stddef.h>
#include <stdint.h>

#if defined(__EMSCRIPTEN__)
#include <emscripten/emscripten.h>
#define TOKTXT_C_API EMSCRIPTEN_KEEPALIVE
#elif defined(_WIN32)
#define TOKTXT_C_API __declspec(dllexport)
#else
#define TOKTXT_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The switches of a call, as the tool's: /F, /P (decipher a protected program; tokenizing, write
 * the protected form), /L, --lf; and what a conversion gives besides its listing. */
enum {
  TOKTXT_FIX = 1,       /* /F: undo a CR LF transfer where the file allows it */
  TOKTXT_PROTECTED = 2, /* /P */
  TOKTXT_GWBASIC = 4,   /* /L: list, or read a text, as GW-BASIC itself does */
  TOKTXT_LF = 8,        /* --lf: listing lines end in LF alone */
  TOKTXT_SPANS = 16,    /* the parts of the listing (toktxt/convert.h Span) in `spans` */
  /* With a character map, span offsets and lengths in characters of the UTF-8 listing (each a
   * single UTF-16 unit too: every character of a DOS code page is), not in bytes. */
  TOKTXT_CHARACTER_OFFSETS = 32,
  /* The missing line references in `missing_line_references`, found in the same decoding as the
   * listing (toktxt/convert.h ConversionParts). */
  TOKTXT_REFERENCES = 64
};

/* What a call gives. Every field is an int32_t, a size_t or a pointer, so that in WebAssembly
 * (wasm32) each takes 4 bytes and field i is the 32-bit word i; toktxt_result_fields names them in
 * their order. Texts end with a NUL; absent ones are "" (never null). */
typedef struct toktxt_result {
  /* What became of the input, the tool's code for it (front/outcome.h CodeName): "converted",
   * "empty", "protected", "not-tokenized", "refused-token", "end-of-input", "too-long",
   * "tokenized", "stopped"; "unknown-code-page" (toktxt_unknown_code_page); "kind" for
   * toktxt_kind. */
  const char* outcome;
  /* The input's kind: its word in the JSON report ("program", "protected", "text", "bsave", ...)
   * and the hint line the tool prints for a file that is no program, "" for none. */
  const char* kind;
  const char* hint;
  /* The bytes the tool writes: the listing (its whole lines before the failure, for
   * "end-of-input"), or the tokenized program; none for any other outcome. */
  const uint8_t* bytes;
  size_t size;
  /* The tool's console lines, each ended by LF, without the empty ones: a refusal or failure
   * report; after a conversion or tokenization, the lines behind its closing report (the
   * warnings). */
  const char* messages;
  const char* sentence; /* the page's plain sentence on it: what it means, what to try */
  /* The warnings of the report, bits as front/outcome.h's ReportWarning: 1 the file is corrupt
   * (converted), 2 unknown keyword tokens left out, 4 the advice to try /F (converted, or
   * "refused-token"). */
  int32_t warnings;
  size_t lines;          /* line records decoded completely */
  size_t position;       /* where decoding stopped (toktxt/convert.h Conversion::position) */
  size_t unknown_tokens; /* two-byte tokens without a keyword, left out */
  size_t first_unknown_position; /* 1-based position of the first one; 0 for none */
  int32_t damaged;               /* converted with the warning that the file is corrupt */
  int32_t repaired;              /* /F dropped CR bytes */
  int32_t deciphered;            /* a protected program deciphered with /P */
  /* With TOKTXT_REFERENCES, the line numbers that statements refer to and no line has,
   * ascending, after a conversion. */
  const uint16_t* missing_line_references;
  size_t missing_line_reference_count;
  /* With TOKTXT_SPANS, three numbers a part of the listing: offset, length and kind (the
   * toktxt::SpanKind value; toktxt_span_kind_name). */
  const uint32_t* spans;
  size_t span_count;
  size_t text_line;            /* the text line (from 1) that stopped the tokenizer; else 0 */
  size_t bytes_after_end_mark; /* tokenizing: the bytes behind the text's end-of-file mark */
  int32_t byte_order_mark;     /* tokenizing: the text began with a UTF-8 byte order mark */
} toktxt_result;

/* The names of toktxt_result's fields in their order, separated by blanks, each with its type
 * behind a colon: "text" (const char*), "pointer", "size" (size_t) or "int32". */
TOKTXT_C_API const char* toktxt_result_fields(void);

/* The character map of DOS code page `code_page` with the tables the decoder makes of it, for
 * UTF-8 listings and UTF-8 texts; null when the code page is unknown. */
typedef struct toktxt_map toktxt_map;
TOKTXT_C_API toktxt_map* toktxt_map_new(int code_page);
TOKTXT_C_API void toktxt_map_free(toktxt_map* map);
/* The refusal of a code page that toktxt_map_new does not know, `code_page` as the caller was
 * given it: the tool's words in `messages`. */
TOKTXT_C_API toktxt_result* toktxt_unknown_code_page(const char* code_page);

/* Converts the `size` bytes of a file as the tool does: the switches of `flags`, the UTF-8
 * listing through `map` (null: bytes as stored). A file longer than a program can be is refused
 * as the tool refuses it. */
TOKTXT_C_API toktxt_result* toktxt_convert(const uint8_t* bytes, size_t size, unsigned flags,
                                           const toktxt_map* map);
/* Tokenizes the `size` bytes of a text listing as the tool's /T does: TOKTXT_PROTECTED and
 * TOKTXT_GWBASIC of `flags`, a UTF-8 text through `map` (null: the text's bytes are the
 * program's). */
TOKTXT_C_API toktxt_result* toktxt_tokenize(const uint8_t* bytes, size_t size, unsigned flags,
                                            const toktxt_map* map);
/* What kind of file the `size` bytes are (toktxt/file_kind.h): `kind` and `hint` of the result. */
TOKTXT_C_API toktxt_result* toktxt_kind(const uint8_t* bytes, size_t size);
TOKTXT_C_API void toktxt_release(toktxt_result* result);

/* The name of span kind `kind` ("line-number", "keyword", ...); null past the last. */
TOKTXT_C_API const char* toktxt_span_kind_name(int kind);

#ifdef __cplusplus
}
#endif

#endif /* TOKTXT_C_H_ */
