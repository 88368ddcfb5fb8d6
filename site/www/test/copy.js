// What one copy of the program finds of the storage that it (or another copy)
// left: the cookie and local storage value "copy", then a new value in both,
// reported to the site as an event so that a test outside the program can
// read it.
(function () {
  'use strict';

  var given = /[?&]v=([A-Za-z0-9]+)/.exec(location.search);
  var value = given ? given[1] : Math.random().toString(36).slice(2, 10);
  var cookie = /(?:^|;\s*)copy=([A-Za-z0-9]+)/.exec(document.cookie);
  // data-fill="N" on the script element: local storage also keeps N
  // thousand characters under "fill".
  var script = document.currentScript;
  var fill = script && /^[0-9]+$/.exec(script.getAttribute('data-fill') || '');
  var local;
  try {
    local = window.localStorage.getItem('copy');
    window.localStorage.setItem('copy', value);
    if (fill) {
      window.localStorage.setItem('fill', new Array(Number(fill[0]) + 1).join(new Array(1001).join('f')));
    }
  } catch (e) {
    local = 'x';
  }
  document.cookie = 'copy=' + value + '; Path=/; Max-Age=86400; SameSite=Lax';
  var name = 'copy.read-' + (cookie ? cookie[1] : 'none') + '-' + (local || 'none') + '.wrote-' + value;
  fetch('/__event?name=' + encodeURIComponent(name), { cache: 'no-store' });
})();
