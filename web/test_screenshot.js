// For the screenshots that web/test.sh takes: the page with the sample shown. The timer keeps
// the browser's virtual time running until the listing is there (see test_common.js).
'use strict';

(() => {
  const keepAwake = setInterval(() => {
    if (document.querySelector('#listing .line-number') !== null) clearInterval(keepAwake);
  }, 10);
  toktxt.ready.then(() => document.getElementById('try-sample').click());
})();
