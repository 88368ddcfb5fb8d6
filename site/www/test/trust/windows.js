// As the login page: hands off to itself. As the game page: opens windows
// without the player's click (at load and two seconds later, then reports
// trust-windows-unasked-done). The left pad's click clicks twenty links into
// new windows and opens three windows, and 300 ms later one more
// (trust-windows-flooded); the right pad's click opens windows at data: and
// file: addresses (trust-windows-nonweb). Every web address here is
// /test/trust/landing.html?n=<what>.
(function () {
  'use strict';
  if (trust.loginPart) {
    trust.report('trust-windows-login');
    trust.handOff('/test/trust/windows.html');
    return;
  }
  var LANDING = '/test/trust/landing.html?n=';
  trust.report('trust-windows-game');
  window.open(LANDING + 'load');
  trust.clickLink(LANDING + 'load-link', { target: '_blank' });
  setTimeout(function () {
    window.open(LANDING + 'timer');
    trust.clickLink(LANDING + 'timer-link', { target: '_blank' });
    trust.report('trust-windows-unasked-done');
  }, 2000);

  document.getElementById('pad-a').addEventListener('click', function () {
    for (var i = 0; i < 20; ++i)
      trust.clickLink(LANDING + 'link-' + i, { target: '_blank' });
    for (var j = 0; j < 3; ++j)
      window.open(LANDING + 'open-' + j);
    setTimeout(function () {
      window.open(LANDING + 'late');
      trust.report('trust-windows-flooded');
    }, 300);
  });
  document.getElementById('pad-b').addEventListener('click', function () {
    trust.clickLink('data:text/html,<p>data window</p>', { target: '_blank' });
    window.open('data:text/html,<p>data window</p>');
    window.open('file:///etc/hostname');
    trust.report('trust-windows-nonweb');
  });
})();
