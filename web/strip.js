// Writes a script of the page without its comments, the blanks that indent its lines and the
// lines left empty, for the page's first load; the sources keep them. Scripts are parsed with
// acorn (Debian's node-acorn, which emscripten needs too), so that only real comments go and no
// byte of a string, a regular expression or a template literal changes.
//
//   node web/strip.js SCRIPT > OUT
'use strict';
const fs = require('fs');
const acorn = require('acorn');

const source = fs.readFileSync(process.argv[2], 'utf8');
const cuts = [];  // [start, end) ranges of comments
const kept = [];  // [start, end) ranges whose bytes stay as they are: template literals
let templateStart = -1;
acorn.parse(source, {
  ecmaVersion: 'latest',
  onComment: (block, text, start, end) => cuts.push([start, end]),
  onToken: (token) => {
    if (token.type.label !== '`') return;
    if (templateStart < 0) {
      templateStart = token.start;
    } else {
      kept.push([templateStart, token.end]);
      templateStart = -1;
    }
  },
});
const inKept = (at) => kept.some(([start, end]) => at > start && at < end);
const inCut = (at) => cuts.some(([start, end]) => at >= start && at < end);

// Line by line: the bytes outside comments, without blanks at either end unless that end lies
// inside a template literal; lines left empty go.
const lines = [];
let lineStart = 0;
while (lineStart <= source.length) {
  let lineEnd = source.indexOf('\n', lineStart);
  if (lineEnd < 0) lineEnd = source.length;
  let line = '';
  for (let i = lineStart; i < lineEnd; i++) {
    if (!inCut(i)) line += source[i];
  }
  if (!inKept(lineStart)) line = line.replace(/^\s+/, '');
  if (!inKept(lineEnd)) line = line.replace(/\s+$/, '');
  if (line !== '' || inKept(lineStart)) lines.push(line);
  lineStart = lineEnd + 1;
}
process.stdout.write(lines.join('\n') + '\n');
