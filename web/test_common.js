// Shared by the test pages that web/test.sh generates: the results list and byte helpers.
// kCases (from the generated data.js): {name, options, status, input, listing, report}, the
// bytes in base64 as the built tool read and wrote them; listing null when it left none.
'use strict';

const testResults = [];

// Chromium's --virtual-time-budget runs timers at once, without waiting for work outside the
// page's thread (reading a dropped file, compiling the WebAssembly module); when no timer is left
// it ends the run. A timer that beats until the results are out gives that work time to finish.
const keepAwake = setInterval(() => {}, 10);

function check(ok, description, detail) {
  testResults.push((ok ? 'ok - ' : 'not ok - ') + description + (ok || !detail ? '' : ': ' + detail));
}

function finishTests() {
  clearInterval(keepAwake);
  const pre = document.createElement('pre');
  pre.id = 'results';
  pre.textContent = testResults.join('\n') + '\nend of results\n';
  document.body.appendChild(pre);
}

function fromBase64(text) {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Where two byte strings first differ, or -1 when they are equal.
function firstDifference(a, b) {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; i++) {
    if (a[i] !== b[i]) return i;
  }
  return a.length === b.length ? -1 : length;
}

function caseTitle(testCase) {
  return testCase.name + ' ' + JSON.stringify(testCase.options);
}
