// Writes a script of the page without its comments and the blanks between its tokens, for the
// page's first load; the sources keep them. The script is read token by token with acorn
// (Debian's node-acorn, which emscripten needs too), and each token is written as it stands in
// the source, so that no byte of a string, a regular expression or a template literal changes.
// Between two tokens stays a line end where the source had one (so that every statement ends
// where it ended) unless the token before it or after it ends no statement (a line end after
// "{", ";", ",", "(", "[" or "=>", or before "}", ")", "]" or ".", ends none), a blank where the
// two would otherwise run together, else nothing.
//
//   node web/strip.js SCRIPT > OUT
'use strict';
const fs = require('fs');
const acorn = require('acorn');

const source = fs.readFileSync(process.argv[2], 'utf8');
const tokens = [];
acorn.parse(source, {
  ecmaVersion: 'latest',
  onToken: (token) => tokens.push(token),
});

const word = /[A-Za-z0-9_$\u0080-\uFFFF]/;
const sign = /[+\-*/%<>=!&|^~?.]/;
// The tokens after which, or before which, a line end ends no statement.
const openers = new Set(['{', ';', ',', '(', '[', '=>']);
const closers = new Set(['}', ')', ']', '.']);
let out = '';
let end = 0;
let previous = '';
for (const token of tokens) {
  if (token.type.label === 'eof') break;
  const gap = source.slice(end, token.start);
  const text = source.slice(token.start, token.end);
  if (out !== '') {
    const last = out[out.length - 1];
    const first = text[0];
    // The gap holds blanks and comments only: a line end in it (a line comment ends at one)
    // stays where a statement may end there.
    if (/\n/.test(gap) && !openers.has(previous) && !closers.has(text)) {
      out += '\n';
    } else if (gap !== '' && ((word.test(last) && word.test(first)) ||
      (sign.test(last) && sign.test(first)) || (/[0-9]/.test(last) && first === '.'))) {
      out += ' ';
    }
  }
  out += text;
  end = token.end;
  previous = text;
}
process.stdout.write(out + '\n');
