// Records every key and mouse button pressed on the page, in order, in the
// document title, where a test reads it from the window's name.
(function () {
  'use strict';
  var seen = [];
  function note(what) {
    seen.push(what);
    document.title = 'input:' + seen.join(',');
  }
  document.addEventListener('keydown', function (event) { note('k:' + event.key); }, true);
  document.addEventListener('mousedown', function (event) { note('m:' + event.button); }, true);
})();
