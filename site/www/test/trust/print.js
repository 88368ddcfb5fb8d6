// As the login page: hands off to itself. As the game page: asks to print
// every 300 ms; each tenth request that came back is reported
// (trust-print-returned-<n>). A print dialog would hold the page's script
// and the reports would stop.
(function () {
  'use strict';
  if (trust.loginPart) {
    trust.report('trust-print-login');
    trust.handOff('/test/trust/print.html');
    return;
  }
  trust.report('trust-print-game');
  var count = 0;
  setInterval(function () {
    window.print();
    ++count;
    if (count % 10 === 0) trust.report('trust-print-returned-' + count);
  }, 300);
})();
