// For the screenshots that web/test.sh takes: the page with the sample shown, or (the page's
// address ending in #tokenized) with "Tokenize" on and the sample's listing dropped as DEMO.ASC.
// The timer keeps the browser's virtual time running until the listing is there (see
// test_common.js).
'use strict';

(() => {
  const keepAwake = setInterval(() => {
    if (document.querySelector('#listing .line-number') !== null) clearInterval(keepAwake);
  }, 10);
  toktxt.ready.then(() => {
    if (location.hash !== '#tokenized') {
      document.getElementById('try-sample').click();
      return;
    }
    const tokenize = document.getElementById('option-tokenize');
    tokenize.checked = true;
    tokenize.dispatchEvent(new Event('change'));
    const program = Uint8Array.from(atob(kSampleProgram.base64), (c) => c.charCodeAt(0));
    const text = toktxt.convert(program, { codePage: 437 }).listing;
    const transfer = new DataTransfer();
    transfer.items.add(new File([text], 'DEMO.ASC'));
    document.body.dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  });
})();
