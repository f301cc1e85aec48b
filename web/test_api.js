// toktxt.convert against the built tool: the same listing bytes and console bytes for every case,
// with the module that kWantSimd names (set by the page before toktxt.js).
'use strict';

toktxt.ready.then(() => {
  check(typeof createToktxtModule === 'undefined' && typeof Module === 'undefined',
    'toktxt.js defines no global but toktxt');
  check(toktxt.codePages.includes(437), 'code page 437 is offered', toktxt.codePages.join(' '));
  check(toktxt.simd === kWantSimd, 'the module ' + (kWantSimd ? 'with' : 'without') +
    ' wasm SIMD runs', 'toktxt.simd is ' + toktxt.simd);

  const encoder = new TextEncoder();
  for (const testCase of kCases) {
    const title = caseTitle(testCase);
    const result = toktxt.convert(fromBase64(testCase.input),
      Object.assign({ name: testCase.name }, testCase.options));
    const expected = testCase.listing === null ? new Uint8Array(0) : fromBase64(testCase.listing);
    const at = firstDifference(result.listing, expected);
    check(at === -1, 'listing of ' + title, 'first difference at byte ' + at + ' of ' +
      result.listing.length + ' (tool: ' + expected.length + ')');
    const report = encoder.encode(result.report);
    check(firstDifference(report, fromBase64(testCase.report)) === -1, 'report of ' + title,
      JSON.stringify(result.report) + ' but the tool printed ' +
      JSON.stringify(new TextDecoder().decode(fromBase64(testCase.report))));
    check((result.outcome === 'converted') === (testCase.status === 0), 'outcome of ' + title,
      result.outcome + ' with exit status ' + testCase.status);
  }

  // toktxt.tokenize against the tool's /t: the same program bytes and console bytes.
  for (const testCase of kTokenizeCases) {
    const title = 'tokenizing ' + caseTitle(testCase);
    // /p of the tool's run: the protected form.
    const result = toktxt.tokenize(fromBase64(testCase.input), Object.assign(
      { name: testCase.name, protect: testCase.options.decipher }, testCase.options));
    const expected = testCase.listing === null ? new Uint8Array(0) : fromBase64(testCase.listing);
    const at = firstDifference(result.program, expected);
    check(at === -1, 'program of ' + title, 'first difference at byte ' + at + ' of ' +
      result.program.length + ' (tool: ' + expected.length + ')');
    const report = encoder.encode(result.report);
    check(firstDifference(report, fromBase64(testCase.report)) === -1, 'report of ' + title,
      JSON.stringify(result.report) + ' but the tool printed ' +
      JSON.stringify(new TextDecoder().decode(fromBase64(testCase.report))));
    check((result.outcome === 'tokenized') === (testCase.status === 0), 'outcome of ' + title,
      result.outcome + ' with exit status ' + testCase.status);
  }

  let refused = '';
  try {
    toktxt.convert(new Uint8Array([0xFF, 0, 0]), { codePage: 1 });
  } catch (error) {
    refused = error.name + ': ' + error.message;
  }
  check(refused === 'RangeError: Unknown code page: 1', 'an unknown code page is refused', refused);

  const requests = performance.getEntriesByType('resource')
    .map((entry) => entry.name).filter((name) => !/^(file|data):/.test(name));
  check(requests.length === 0, 'nothing is loaded from a network', requests.join(' '));
  finishTests();
}, (error) => {
  check(false, 'the module loads', String(error));
  finishTests();
});
