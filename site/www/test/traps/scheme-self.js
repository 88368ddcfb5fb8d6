// Reports each load (traps-scheme-self-loaded), then sends the top page to
// addresses that are not on the web, 300 ms apart, without the player's
// input; a page that is still there afterwards reports traps-scheme-self-stayed.
(function () {
  'use strict';
  var addresses = ['mailto:player@example.com', 'tel:+1555123', 'ftp://127.0.0.1/file',
                   'lumo-unknown-scheme:x', 'file:///etc/hostname'];
  trust.report('traps-scheme-self-loaded');
  var i = 0;
  function next() {
    if (i === addresses.length) {
      trust.report('traps-scheme-self-stayed');
      return;
    }
    location.href = addresses[i++];
    setTimeout(next, 300);
  }
  setTimeout(next, 300);
})();
